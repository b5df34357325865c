package acceptance

import (
	"bufio"
	"bytes"
	"crypto/rand"
	"encoding/hex"
	"encoding/json"
	"fmt"
	"io"
	"net/http"
	"os"
	"os/exec"
	"strings"
	"syscall"
	"testing"
	"time"
)

// panel is one marquellon-fake-panel process of one test: its API serves the
// provider, its control interface lets the test look at and change what the
// panel holds behind the CLI's back.
type panel struct {
	t     *testing.T
	url   string // http://127.0.0.1:PORT, without /api/v1
	token string
}

// startPanel starts a fake panel with the default seed on a free loopback
// port; it is stopped when the test ends.
func startPanel(t *testing.T) *panel {
	t.Helper()
	buf := make([]byte, 16)
	if _, err := rand.Read(buf); err != nil {
		t.Fatalf("making a token: %v", err)
	}
	p := &panel{t: t, token: hex.EncodeToString(buf)}

	cmd := exec.Command(fakePanelBin, "--listen", "127.0.0.1:0", "--token", p.token)
	cmd.Stderr = os.Stderr
	stdout, err := cmd.StdoutPipe()
	if err != nil {
		t.Fatalf("fake panel: %v", err)
	}
	if err := cmd.Start(); err != nil {
		t.Fatalf("starting %s: %v", fakePanelBin, err)
	}
	t.Cleanup(func() {
		_ = cmd.Process.Signal(syscall.SIGTERM)
		done := make(chan struct{})
		go func() { _ = cmd.Wait(); close(done) }()
		select {
		case <-done:
		case <-time.After(10 * time.Second):
			_ = cmd.Process.Kill()
			<-done
		}
	})

	lines := make(chan string, 1)
	go func() {
		r := bufio.NewReader(stdout)
		line, _ := r.ReadString('\n')
		lines <- strings.TrimSpace(line)
		_, _ = io.Copy(io.Discard, r)
	}()
	select {
	case line := <-lines:
		url, ok := strings.CutPrefix(line, "listening on ")
		if !ok {
			t.Fatalf("fake panel said %q, not where it listens", line)
		}
		p.url = url
	case <-time.After(30 * time.Second):
		t.Fatal("the fake panel did not say where it listens within 30 s")
	}
	return p
}

// providerBlock is the provider configuration that points at this panel.
func (p *panel) providerBlock() string {
	return fmt.Sprintf(`provider "marquellon" {
  endpoint  = %q
  api_token = %q
}
`, p.url, p.token)
}

// control sends one request to the control interface and decodes the
// `data` member of its answer into out (when out is not nil). It returns the
// status.
func (p *panel) control(method, path string, body any, out any) (int, error) {
	var reader io.Reader
	if body != nil {
		b, err := json.Marshal(body)
		if err != nil {
			return 0, err
		}
		reader = bytes.NewReader(b)
	}
	req, err := http.NewRequest(method, p.url+"/_control"+path, reader)
	if err != nil {
		return 0, err
	}
	req.Header.Set("Authorization", "Bearer "+p.token)
	req.Header.Set("Content-Type", "application/json")
	resp, err := http.DefaultClient.Do(req)
	if err != nil {
		return 0, fmt.Errorf("%s %s: %w", method, path, err)
	}
	defer resp.Body.Close()
	raw, err := io.ReadAll(resp.Body)
	if err != nil {
		return resp.StatusCode, err
	}
	if resp.StatusCode >= 400 && resp.StatusCode != http.StatusNotFound {
		return resp.StatusCode, fmt.Errorf("%s %s: %s: %s", method, path, resp.Status, raw)
	}
	if out != nil && resp.StatusCode < 300 && len(raw) > 0 {
		var env struct {
			Data json.RawMessage `json:"data"`
		}
		if err := json.Unmarshal(raw, &env); err != nil {
			return resp.StatusCode, fmt.Errorf("%s %s: %w", method, path, err)
		}
		if err := json.Unmarshal(env.Data, out); err != nil {
			return resp.StatusCode, fmt.Errorf("%s %s: %w", method, path, err)
		}
	}
	return resp.StatusCode, nil
}

// object is one stored object, internal members (those starting with "_")
// included.
type object map[string]any

func (o object) str(key string) string {
	s, _ := o[key].(string)
	return s
}

func (o object) num(key string) int64 {
	f, _ := o[key].(float64)
	return int64(f)
}

// find returns the object `id` of a collection, or nil when the panel does
// not hold it.
func (p *panel) find(collection string, id int64) (object, error) {
	var o object
	status, err := p.control("GET", fmt.Sprintf("/store/%s/%d", collection, id), nil, &o)
	if err != nil {
		return nil, err
	}
	if status == http.StatusNotFound {
		return nil, nil
	}
	return o, nil
}

// all returns every object of a collection.
func (p *panel) all(collection string) ([]object, error) {
	var out []object
	_, err := p.control("GET", "/store/"+collection, nil, &out)
	return out, err
}

// patch merges members into a stored object.
func (p *panel) patch(collection string, id int64, members map[string]any) error {
	status, err := p.control("PATCH", fmt.Sprintf("/store/%s/%d", collection, id), members, nil)
	if err == nil && status == http.StatusNotFound {
		err = fmt.Errorf("the panel holds no %s %d to change", collection, id)
	}
	return err
}

// remove deletes a stored object.
func (p *panel) remove(collection string, id int64) error {
	status, err := p.control("DELETE", fmt.Sprintf("/store/%s/%d", collection, id), nil, nil)
	if err == nil && status == http.StatusNotFound {
		err = fmt.Errorf("the panel holds no %s %d to remove", collection, id)
	}
	return err
}

// call is one API request the panel received.
type call struct {
	Method string `json:"method"`
	Path   string `json:"path"` // as sent, with /api/v1, without the query
	Target string `json:"target"`
	Body   string `json:"body"`
}

func (c call) String() string { return c.Method + " " + c.Target }

// calls returns the API requests received since the start or the last
// forget().
func (p *panel) calls() ([]call, error) {
	var out []call
	_, err := p.control("GET", "/requests", nil, &out)
	return out, err
}

// writes returns the requests other than GETs since the last forget().
func (p *panel) writes() ([]call, error) {
	all, err := p.calls()
	if err != nil {
		return nil, err
	}
	var out []call
	for _, c := range all {
		if c.Method != http.MethodGet {
			out = append(out, c)
		}
	}
	return out, nil
}

// forget clears the recorded requests.
func (p *panel) forget() error {
	_, err := p.control("DELETE", "/requests", nil, nil)
	return err
}
