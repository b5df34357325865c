package acceptance

import (
	"fmt"
	"testing"
)

// The IPv4 addresses the state's request added: the panel does not say
// which, only how many the server holds beyond its one seeded address.
func addedAddresses(p *panel, a attrs) (object, error) {
	s, err := p.find("servers", a.int("server_id"))
	if s == nil || err != nil {
		return nil, err
	}
	list, _ := s["ipv4"].([]any)
	if int64(len(list)) < 1+a.int("quantity") {
		return nil, nil
	}
	return object{"ipv4": list}, nil
}

// The state's range among its block's ranges.
func blockRange(p *panel, a attrs) (object, error) {
	b, err := p.find("ipBlocks", a.int("ip_block_id"))
	if b == nil || err != nil {
		return nil, err
	}
	ranges, _ := b["_ranges"].([]any)
	for _, r := range ranges {
		if o := object(r.(map[string]any)); o.str("startIp") == a["start_ip"] && o.str("endIp") == a["end_ip"] {
			return o, nil
		}
	}
	return nil, nil
}

// The pack assigned to the state's user and group.
func hourlyPack(p *panel, a attrs) (object, error) {
	all, err := p.all("hourlyResourcePacks")
	for _, o := range all {
		if o.num("userId") == a.int("user_id") && o.num("groupId") == a.int("group_id") &&
			o.num("resourcePackId") == a.int("resource_pack_id") {
			return o, err
		}
	}
	return nil, err
}

func rangeBody(start, end string) string {
	return fmt.Sprintf("  ip_block_id = 1\n  start_ip    = %q\n  end_ip      = %q\n"+
		"  gateway     = \"203.0.113.1\"\n  netmask     = \"255.255.255.0\"\n", start, end)
}

// The types without import: what each step can check, and why the others
// cannot be run.
var notImportable = []lasting{
	{
		name:     "marquellon_server_ipv4",
		create:   "  server_id = 1\n",
		noImport: "the panel does not say which addresses a request added: there is nothing to adopt",
		noUpdate: "both attributes force replacement",
		replace:  "  server_id = 2\n",
		find:     addedAddresses,
		noDrift:  "the resource has no setting the panel can change",
		noRemove: "Read keeps the state without asking the panel: it cannot tell which address was added",
	},
	{
		name:           "marquellon_ip_block_range",
		create:         rangeBody("203.0.113.100", "203.0.113.109"),
		noImport:       "the panel has no call that reads a range",
		noUpdate:       "every attribute forces replacement",
		replace:        rangeBody("203.0.113.110", "203.0.113.119"),
		find:           blockRange,
		noDrift:        "the panel has no call that reads or changes a range",
		noRemove:       "the panel has no call that reads a range, so one removed there cannot be seen",
		staysOnDestroy: "the panel has no call that removes a range",
	},
	{
		name:     "marquellon_self_service_credit",
		create:   "  user_id       = 2\n  amount        = 10.5\n  currency_code = \"USD\"\n",
		noImport: "the panel has no call that reads a credit entry",
		noUpdate: "every attribute forces replacement: an entry is never changed",
		replace:  "  user_id       = 2\n  amount        = 20\n  currency_code = \"USD\"\n",
		find:     byID("credits", "id"),
		matches:  same("currencyCode", "currency_code", "userId", "user_id"),
		noDrift:  "an entry is never changed: the panel has no call for it",
		noRemove: "the panel has no call that reads a credit entry, so one cancelled there cannot be seen",
	},
	{
		name:           "marquellon_self_service_hourly_resource_pack",
		create:         "  user_id          = 2\n  group_id         = 1\n  resource_pack_id = 1\n",
		noImport:       "the panel has no call that reads an assignment",
		noUpdate:       "every attribute forces replacement",
		replace:        "  user_id          = 2\n  group_id         = 2\n  resource_pack_id = 1\n",
		find:           hourlyPack,
		noDrift:        "the panel has no call that reads an assignment",
		noRemove:       "the panel has no call that reads an assignment, so one removed there cannot be seen",
		staysOnDestroy: "the panel has no call that removes an assignment",
	},
}

func TestNotImportable(t *testing.T) {
	for _, k := range notImportable {
		t.Run(k.testName(), func(t *testing.T) {
			t.Parallel()
			k.run(t)
		})
	}
}
