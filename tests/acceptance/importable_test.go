package acceptance

import (
	"fmt"
	"slices"
	"testing"
)

const publicKey = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIFakeKeyForTestsOnlyAcceptance0000000000 acc@host"

// byID finds the object of a collection whose ID is the state's `key`.
func byID(collection, key string) func(p *panel, a attrs) (object, error) {
	return func(p *panel, a attrs) (object, error) { return p.find(collection, a.int(key)) }
}

// removeByID removes that object in the panel.
func removeByID(collection, key string) func(p *panel, a attrs) error {
	return func(p *panel, a attrs) error { return p.remove(collection, a.int(key)) }
}

// rename gives the object another value of `member` in the panel.
func rename(collection, key, member string) func(p *panel, a attrs) error {
	return func(p *panel, a attrs) error {
		return p.patch(collection, a.int(key), map[string]any{member: "changed-in-the-panel"})
	}
}

// same compares panel members with state attributes, member: attribute.
func same(pairs ...string) func(o object, a attrs) error {
	return func(o object, a attrs) error {
		for i := 0; i+1 < len(pairs); i += 2 {
			got := fmt.Sprint(o[pairs[i]])
			if f, ok := o[pairs[i]].(float64); ok {
				got = fmt.Sprint(int64(f))
			}
			if got != a[pairs[i+1]] {
				return fmt.Errorf("%s is %q in the panel, %s is %q in the state", pairs[i], got, pairs[i+1], a[pairs[i+1]])
			}
		}
		return nil
	}
}

func stateID(a attrs) string { return a["id"] }

// The firewall of the state's server and interface, while it is enabled.
func enabledFirewall(p *panel, a attrs) (object, error) {
	s, err := p.find("servers", a.int("server_id"))
	if s == nil || err != nil {
		return nil, err
	}
	fws, _ := s["_firewalls"].(map[string]any)
	fw, _ := fws[a["interface_name"]].(map[string]any)
	if on, _ := fw["enabled"].(bool); !on {
		return nil, nil
	}
	return fw, nil
}

func setFirewall(enabled bool, rules []any) func(p *panel, a attrs) error {
	return func(p *panel, a attrs) error {
		return p.patch("servers", a.int("server_id"), map[string]any{
			"_firewalls": map[string]any{a["interface_name"]: map[string]any{"enabled": enabled, "rules": rules}},
		})
	}
}

func sameRules(o object, a attrs) error {
	rules, _ := o["rules"].([]any)
	if fmt.Sprint(len(rules)) != a["rules.#"] {
		return fmt.Errorf("%d rules in the panel, %s in the state", len(rules), a["rules.#"])
	}
	for i, r := range rules {
		port := fmt.Sprint(r.(map[string]any)["port"])
		if want := a[fmt.Sprintf("rules.%d.port", i)]; port != want {
			return fmt.Errorf("rule %d has port %s in the panel, %s in the state", i, port, want)
		}
	}
	return nil
}

// The state's address on the whitelist of the state's server.
func whitelisted(p *panel, a attrs) (object, error) {
	s, err := p.find("servers", a.int("server_id"))
	if s == nil || err != nil {
		return nil, err
	}
	list, _ := s["_whitelist"].([]any)
	if !slices.Contains(list, any(a["ip"])) {
		return nil, nil
	}
	return object{"ip": a["ip"]}, nil
}

// The profile link of the state's user, group and profile.
func link(collection string) func(p *panel, a attrs) (object, error) {
	return func(p *panel, a attrs) (object, error) {
		all, err := p.all(collection)
		for _, l := range all {
			if l.num("userId") == a.int("user_id") && l.num("groupId") == a.int("group_id") &&
				l.num("profileId") == a.int("profile_id") {
				return l, err
			}
		}
		return nil, err
	}
}

const (
	linkCreate  = "  user_id    = 3\n  group_id   = 2\n  profile_id = 5\n"
	linkReplace = "  user_id    = 3\n  group_id   = 2\n  profile_id = 6\n"
	// Why no step changes a link in the panel, or removes it there.
	linkNoDrift  = "a link has nothing but its identifiers: there is nothing to change in place"
	linkNoRemove = "the panel has no call that reads a link, so one removed there cannot be seen before destroy"
)

func serverBody(name string) string {
	return "  package_id    = 1\n  user_id       = 1\n  hypervisor_id = 1\n  name          = \"" + name + "\"\n" +
		"  cores         = 1\n  memory        = 1024\n  storage       = 20\n  traffic       = 1000\n" +
		"  suspended     = false\n"
}

var importables = []lasting{
	{
		name: "marquellon_server",
		// The sizes the package gives, as an import reads them back.
		create: serverBody("acc-web"),
		update: serverBody("acc-web-renamed"),
		ids:    []string{"id", "uuid", "hostname"},
		// The panel replaces a server only when asked: -replace, here a taint.
		importID: stateID,
		find:     byID("servers", "id"),
		matches:  same("name", "name", "uuid", "uuid", "hostname", "hostname"),
		drift:    rename("servers", "id", "name"),
		remove:   removeByID("servers", "id"),
	},
	{
		name:     "marquellon_ssh_key",
		create:   "  user_id    = 1\n  name       = \"acc-key\"\n  public_key = \"" + publicKey + "\"\n",
		noUpdate: "every attribute forces replacement: the panel cannot change a key",
		replace:  "  user_id    = 1\n  name       = \"acc-key-2\"\n  public_key = \"" + publicKey + "\"\n",
		importID: stateID,
		find:     byID("sshKeys", "id"),
		matches:  same("name", "name", "userId", "user_id"),
		// A key renamed in the panel is replaced to restore its name.
		drift:  rename("sshKeys", "id", "name"),
		remove: removeByID("sshKeys", "id"),
	},
	{
		name:    "marquellon_user",
		create:  "  name            = \"Dana\"\n  email           = \"dana@example.test\"\n  ext_relation_id = \"acc/1\"\n",
		update:  "  name            = \"Dana Renamed\"\n  email           = \"dana@example.test\"\n  ext_relation_id = \"acc/1\"\n",
		ids:     []string{"id", "ext_relation_id"},
		replace: "  name            = \"Dana Renamed\"\n  email           = \"dana@example.test\"\n  ext_relation_id = \"acc/2\"\n",
		// Renaming a user leaves its SSH keys as they are.
		dependents: "\nresource \"marquellon_ssh_key\" \"of_user\" {\n" +
			"  user_id    = marquellon_user.test.id\n  name       = \"dana-key\"\n  public_key = \"" + publicKey + "\"\n}\n",
		dependentAddress: []string{"marquellon_ssh_key.of_user"},
		importID:         func(a attrs) string { return a["ext_relation_id"] },
		find:             byID("users", "id"),
		matches:          same("name", "name", "email", "email", "extRelationId", "ext_relation_id"),
		drift:            rename("users", "id", "name"),
		remove:           removeByID("users", "id"),
	},
	{
		name: "marquellon_server_firewall",
		create: "  server_id = 1\n  rules = [\n" +
			"    { action = \"accept\", direction = \"in\", protocol = \"tcp\", port = \"22\", ip = \"0.0.0.0/0\" },\n  ]\n",
		update: "  server_id = 1\n  rules = [\n" +
			"    { action = \"accept\", direction = \"in\", protocol = \"tcp\", port = \"22\", ip = \"0.0.0.0/0\" },\n" +
			"    { action = \"accept\", direction = \"in\", protocol = \"tcp\", port = \"443\", ip = \"0.0.0.0/0\" },\n  ]\n",
		ids: []string{"id", "server_id", "interface_name"},
		replace: "  server_id = 2\n  rules = [\n" +
			"    { action = \"accept\", direction = \"in\", protocol = \"tcp\", port = \"443\", ip = \"0.0.0.0/0\" },\n  ]\n",
		importID: stateID,
		// Destroy disables the firewall and keeps its rules: a disabled
		// firewall is one this resource no longer manages.
		find:    enabledFirewall,
		matches: sameRules,
		drift:   setFirewall(true, []any{}),
		remove:  setFirewall(false, []any{}),
	},
	{
		// Created with no rules over a panel that still holds rules for the
		// interface (a destroy disables a firewall and keeps them).
		name:    "marquellon_server_firewall",
		variant: "no_rules_over_old_ones",
		before: func(p *panel) error {
			return setFirewall(false, []any{map[string]any{
				"action": "drop", "direction": "in", "protocol": "tcp", "port": "23", "ip": "0.0.0.0/0",
			}})(p, attrs{"server_id": "1", "interface_name": "eth0"})
		},
		create: "  server_id = 1\n  rules     = []\n",
		update: "  server_id = 1\n  rules = [\n" +
			"    { action = \"accept\", direction = \"in\", protocol = \"tcp\", port = \"22\", ip = \"0.0.0.0/0\" },\n  ]\n",
		ids:      []string{"id", "server_id", "interface_name"},
		replace:  "  server_id = 2\n  rules     = []\n",
		importID: stateID,
		importPlans: "an import reads a firewall without rules as rules not managed (null); " +
			"`rules = []` then plans one update, which sends the empty list",
		find:    enabledFirewall,
		matches: sameRules,
		drift:   setFirewall(true, []any{map[string]any{"action": "accept", "direction": "in", "protocol": "tcp", "port": "80", "ip": "0.0.0.0/0"}}),
		remove:  setFirewall(false, []any{}),
	},
	{
		name:     "marquellon_server_network_whitelist",
		create:   "  server_id = 1\n  ip        = \"198.51.100.7\"\n",
		noUpdate: "both attributes force replacement: an entry is only added and removed",
		replace:  "  server_id = 1\n  ip        = \"198.51.100.8\"\n",
		importID: stateID,
		find:     whitelisted,
		noDrift:  "an entry has nothing but its identifiers: there is nothing to change in place",
		noRemove: "Read keeps the state without asking the panel, so an entry removed there is not seen",
	},
	{
		name:     "marquellon_server_traffic_block",
		create:   "  server_id = 1\n  type      = \"inbound\"\n",
		noUpdate: "both attributes force replacement: the panel has no call that changes a block",
		replace:  "  server_id = 1\n  type      = \"outbound\"\n",
		importID: func(a attrs) string { return a["server_id"] + "/" + a["id"] },
		find:     byID("trafficBlocks", "id"),
		matches:  same("type", "type", "serverId", "server_id"),
		noDrift:  "a block's type is fixed when it is made: the panel has no call that changes it",
		remove:   removeByID("trafficBlocks", "id"),
	},
	{
		name:   "marquellon_self_service_resource_pack",
		create: "  name    = \"acc-pack\"\n  user_id = 2\n  pack_id = 1\n",
		update: "  name    = \"acc-pack-renamed\"\n  user_id = 2\n  pack_id = 1\n",
		ids:    []string{"id"},
		// No attribute replaces a pack: the taint replaces it.
		importID: stateID,
		find:     byID("resourcePacks", "id"),
		matches:  same("name", "name", "userId", "user_id", "packId", "pack_id"),
		drift:    rename("resourcePacks", "id", "name"),
		remove:   removeByID("resourcePacks", "id"),
	},
	{
		name:     "marquellon_self_service_resource_group_profile",
		create:   linkCreate,
		noUpdate: "every attribute forces replacement",
		replace:  linkReplace,
		importID: stateID,
		find:     link("resourceGroupProfiles"),
		noDrift:  linkNoDrift,
		noRemove: linkNoRemove,
	},
	{
		name:     "marquellon_self_service_hourly_group_profile",
		create:   linkCreate,
		noUpdate: "every attribute forces replacement",
		replace:  linkReplace,
		importID: stateID,
		find:     link("hourlyGroupProfiles"),
		noDrift:  linkNoDrift,
		noRemove: linkNoRemove,
	},
}

func TestImportable(t *testing.T) {
	for _, k := range importables {
		t.Run(k.testName(), func(t *testing.T) {
			t.Parallel()
			k.run(t)
		})
	}
}
