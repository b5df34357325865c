package acceptance

import (
	"context"
	"encoding/json"
	"fmt"
	"reflect"
	"strconv"
	"strings"

	"github.com/hashicorp/terraform-plugin-testing/plancheck"
	"github.com/hashicorp/terraform-plugin-testing/terraform"
)

// attrs are one resource's state attributes in the library's flat form
// ("rules.#", "rules.0.port", ...).
type attrs map[string]string

func (a attrs) int(key string) int64 {
	n, _ := strconv.ParseInt(a[key], 10, 64)
	return n
}

// stateOf returns the attributes of the resource at `address`.
func stateOf(s *terraform.State, address string) (attrs, error) {
	r, ok := s.RootModule().Resources[address]
	if !ok || r.Primary == nil {
		return nil, fmt.Errorf("%s is not in the state", address)
	}
	return attrs(r.Primary.Attributes), nil
}

// identifiersKept checks that a planned update leaves the identifiers as
// they are: known in the plan and equal to the prior state's values, so that
// nothing that refers to them is changed or replaced with it.
type identifiersKept struct {
	address string
	names   []string
}

func (c identifiersKept) CheckPlan(_ context.Context, req plancheck.CheckPlanRequest, resp *plancheck.CheckPlanResponse) {
	for _, rc := range req.Plan.ResourceChanges {
		if rc.Address != c.address || rc.Change == nil {
			continue
		}
		before, _ := rc.Change.Before.(map[string]any)
		after, _ := rc.Change.After.(map[string]any)
		unknown, _ := rc.Change.AfterUnknown.(map[string]any)
		var faults []string
		for _, name := range c.names {
			if u, _ := unknown[name].(bool); u {
				faults = append(faults, name+" is planned unknown")
			} else if !reflect.DeepEqual(before[name], after[name]) {
				faults = append(faults, fmt.Sprintf("%s is planned to change from %v to %v", name, before[name], after[name]))
			} else if after[name] == nil {
				faults = append(faults, name+" is null")
			}
		}
		if len(faults) > 0 {
			resp.Error = fmt.Errorf("%s: %s", c.address, strings.Join(faults, "; "))
		}
		return
	}
	resp.Error = fmt.Errorf("%s: not in the plan", c.address)
}

// jsonString is the JSON text of a value, for messages.
func jsonString(v any) string {
	b, _ := json.Marshal(v)
	return string(b)
}
