package acceptance

import (
	"fmt"
	"slices"
	"strings"
	"testing"

	"github.com/hashicorp/terraform-plugin-testing/helper/resource"
	"github.com/hashicorp/terraform-plugin-testing/plancheck"
	"github.com/hashicorp/terraform-plugin-testing/terraform"
)

// oneShot is a resource type that runs one request when it is created and
// sends nothing on destroy: the trigger-style types and the server build.
type oneShot struct {
	name string
	// Inputs at create, and changed inputs whose plan replaces the
	// resource, so that it runs again for them.
	create, changed string
	// The request that the inputs in the state send.
	request func(a attrs) string
	// Computed values the answer fills (each must not be empty).
	filled []string
	// Whether the type has `triggers` (the build replaces on any input).
	triggers bool
	// The identifier is the server's ID, the same for every run.
	idIsServer bool
}

func (k oneShot) address() string { return k.name + ".test" }

func (k oneShot) config(p *panel, body, triggers string) string {
	if triggers != "" {
		body += "  triggers = { run = " + fmt.Sprintf("%q", triggers) + " }\n"
	}
	return p.providerBlock() + fmt.Sprintf("\nresource %q \"test\" {\n%s}\n", k.name, body)
}

func (k oneShot) run(t *testing.T) {
	p := startPanel(t)
	addr := k.address()
	var ids []string

	// sentOnce checks that the apply sent exactly the one request the state's
	// inputs call for, that the state holds what the answer filled, and
	// that the identifier is a new one. The requests are forgotten, so that
	// CheckDestroy sees only what destroy sends.
	sentOnce := func(s *terraform.State) error {
		a, err := stateOf(s, addr)
		if err != nil {
			return err
		}
		writes, err := p.writes()
		if err != nil {
			return err
		}
		if err := p.forget(); err != nil {
			return err
		}
		want := k.request(a)
		var got []string
		for _, w := range writes {
			got = append(got, w.Method+" "+w.Path)
		}
		if len(got) != 1 || got[0] != want {
			return fmt.Errorf("the apply sent %q, want exactly %q", got, want)
		}
		for _, name := range k.filled {
			if a[name] == "" {
				return fmt.Errorf("%s is empty in the state", name)
			}
		}
		if !k.idIsServer && slices.Contains(ids, a["id"]) {
			return fmt.Errorf("id %s is the one of an earlier run", a["id"])
		}
		ids = append(ids, a["id"])
		return nil
	}
	replaces := resource.ConfigPlanChecks{PreApply: []plancheck.PlanCheck{
		plancheck.ExpectResourceAction(addr, plancheck.ResourceActionReplace),
	}}

	created := k.config(p, k.create, "")
	steps := []resource.TestStep{
		{Config: created, Check: sentOnce},
		skipped(t, created, "import", "it records a request that was sent: there is no object to import"),
	}
	// A new value of `triggers` runs it again for the same inputs.
	run := ""
	if k.triggers {
		run = "2"
		steps = append(steps, resource.TestStep{Config: k.config(p, k.create, run), ConfigPlanChecks: replaces, Check: sentOnce})
	}
	// Other inputs are another request: the resource is replaced, which
	// sends it.
	steps = append(steps, resource.TestStep{Config: k.config(p, k.changed, run), ConfigPlanChecks: replaces, Check: sentOnce})

	resource.Test(t, resource.TestCase{
		ExternalProviders: externalProviders,
		Steps:             steps,
		CheckDestroy: func(*terraform.State) error {
			writes, err := p.writes()
			if err != nil {
				return err
			}
			if len(writes) > 0 {
				return fmt.Errorf("destroy sent %v; it should send nothing", writes)
			}
			return nil
		},
	})
}

func post(format string, keys ...string) func(a attrs) string {
	return func(a attrs) string {
		args := make([]any, len(keys))
		for i, k := range keys {
			args[i] = strings.ReplaceAll(a[k], "/", "%2F")
		}
		return "POST /api/v1" + fmt.Sprintf(format, args...)
	}
}

var oneShots = []oneShot{
	{
		name:     "marquellon_server_power_action",
		create:   "  server_id = 1\n  action    = \"shutdown\"\n",
		changed:  "  server_id = 1\n  action    = \"boot\"\n",
		request:  post("/servers/%s/power/%s", "server_id", "action"),
		triggers: true,
	},
	{
		name:     "marquellon_server_password_reset",
		create:   "  server_id = 1\n  user      = \"root\"\n",
		changed:  "  server_id = 2\n  user      = \"root\"\n",
		request:  post("/servers/%s/resetPassword", "server_id"),
		filled:   []string{"password"},
		triggers: true,
	},
	{
		name:     "marquellon_user_auth_token",
		create:   "  ext_relation_id = \"ext-1\"\n",
		changed:  "  ext_relation_id = \"ext-2\"\n",
		request:  post("/users/%s/authenticationTokens", "ext_relation_id"),
		filled:   []string{"token"},
		triggers: true,
	},
	{
		name:     "marquellon_user_server_auth_token",
		create:   "  ext_relation_id = \"ext-1\"\n  server_id       = 1\n",
		changed:  "  ext_relation_id = \"ext-1\"\n  server_id       = 2\n",
		request:  post("/users/%s/serverAuthenticationTokens/%s", "ext_relation_id", "server_id"),
		filled:   []string{"token"},
		triggers: true,
	},
	{
		name:     "marquellon_user_password_reset",
		create:   "  ext_relation_id = \"ext-1\"\n",
		changed:  "  ext_relation_id = \"ext-2\"\n",
		request:  post("/users/%s/byExtRelation/resetPassword", "ext_relation_id"),
		triggers: true,
	},
	{
		name:     "marquellon_self_service_pack_servers_action",
		create:   "  pack_id = 1\n  action  = \"suspend\"\n",
		changed:  "  pack_id = 1\n  action  = \"unsuspend\"\n",
		request:  post("/selfService/resourcePack/%s/servers/%s", "pack_id", "action"),
		triggers: true,
	},
	{
		name:       "marquellon_server_build",
		create:     "  server_id = 1\n  name      = \"acc-build\"\n  osid      = 101\n",
		changed:    "  server_id = 1\n  name      = \"acc-build\"\n  osid      = 102\n",
		request:    post("/servers/%s/build", "server_id"),
		idIsServer: true,
	},
}

func TestOneShot(t *testing.T) {
	for _, k := range oneShots {
		t.Run(k.name, func(t *testing.T) {
			t.Parallel()
			k.run(t)
		})
	}
}
