// Package acceptance runs the acceptance regime of terraform-plugin-testing
// against the released provider executable and the fake panel executable,
// under a real Terraform CLI: per type, create, import (by command, by an
// import block with the ID and with the identity), in-place updates whose
// identifiers stay known, changes and deletes made in the panel behind the
// CLI's back, replacement and destroy checked against what the panel holds.
//
// scripts/acceptance builds what it needs and runs it; by hand:
//
//	TF_ACC_TERRAFORM_PATH=/path/to/terraform \
//	MQ_PROVIDER_DIR=/path/to/build MQ_FAKE_PANEL=/path/to/build/marquellon-fake-panel \
//	go test -v -count=1 ./...
package acceptance

import (
	"fmt"
	"os"
	"path/filepath"
	"runtime"
	"testing"

	"github.com/hashicorp/terraform-plugin-testing/helper/resource"
)

// providerSource is the address the configurations require the provider
// under; the CLI configuration installs it from the build folder.
const providerSource = "registry.terraform.io/marquellon/marquellon"

// mirrorVersion is the version the provider is offered under in the
// filesystem mirror.
const mirrorVersion = "0.0.1"

var fakePanelBin string

// externalProviders hands the provider to the library as an external one:
// the CLI installs the executable and starts it itself.
var externalProviders = map[string]resource.ExternalProvider{
	"marquellon": {Source: providerSource},
}

func TestMain(m *testing.M) {
	if err := setUp(); err != nil {
		fmt.Fprintln(os.Stderr, "acceptance:", err)
		os.Exit(1)
	}
	os.Exit(m.Run())
}

// setUp checks the inputs and writes the CLI configuration. Every input is
// required: without TF_ACC_TERRAFORM_PATH the library would download a CLI.
func setUp() error {
	tf := os.Getenv("TF_ACC_TERRAFORM_PATH")
	providerDir := os.Getenv("MQ_PROVIDER_DIR")
	fakePanelBin = os.Getenv("MQ_FAKE_PANEL")
	for name, path := range map[string]string{
		"TF_ACC_TERRAFORM_PATH": tf,
		"MQ_PROVIDER_DIR":       filepath.Join(providerDir, "terraform-provider-marquellon"),
		"MQ_FAKE_PANEL":         fakePanelBin,
	} {
		if path == "" || path == "terraform-provider-marquellon" {
			return fmt.Errorf("%s is not set (scripts/acceptance sets it)", name)
		}
		if st, err := os.Stat(path); err != nil || st.IsDir() {
			return fmt.Errorf("%s: no executable at %s", name, path)
		}
	}
	dir, err := os.MkdirTemp("", "mq-acceptance-")
	if err != nil {
		return err
	}
	abs, err := filepath.Abs(providerDir)
	if err != nil {
		return err
	}
	// A filesystem mirror holding the executable, as a user's CI installs a
	// provider: `terraform init` (which the library runs in every working
	// folder) finds it there, with no registry. The version is only the
	// folder's name; the configurations ask for none.
	platform := filepath.Join(dir, "mirror", providerSource, mirrorVersion, runtime.GOOS+"_"+runtime.GOARCH)
	if err := os.MkdirAll(platform, 0o755); err != nil {
		return err
	}
	if err := os.Symlink(filepath.Join(abs, "terraform-provider-marquellon"),
		filepath.Join(platform, "terraform-provider-marquellon_v"+mirrorVersion)); err != nil {
		return err
	}
	cli := filepath.Join(dir, "cli.tfrc")
	text := fmt.Sprintf(`provider_installation {
  filesystem_mirror {
    path    = %q
    include = [%q]
  }
}
`, filepath.Join(dir, "mirror"), providerSource)
	if err := os.WriteFile(cli, []byte(text), 0o600); err != nil {
		return err
	}
	for k, v := range map[string]string{
		"TF_ACC":             "1",
		"TF_CLI_CONFIG_FILE": cli,
		"TF_IN_AUTOMATION":   "1",
		"CHECKPOINT_DISABLE": "1",
		// The provider block names the panel; the environment must not.
		"MARQUELLON_ENDPOINT":  "",
		"MARQUELLON_API_TOKEN": "",
	} {
		if err := os.Setenv(k, v); err != nil {
			return err
		}
	}
	return nil
}
