package acceptance

import (
	"fmt"
	"testing"

	"github.com/hashicorp/terraform-plugin-testing/helper/resource"
	"github.com/hashicorp/terraform-plugin-testing/plancheck"
	"github.com/hashicorp/terraform-plugin-testing/terraform"
)

// lasting is a resource type that manages an object the panel keeps: how
// to configure it, find it in the panel and change it there.
type lasting struct {
	name    string // type name; the resource under test is <name>.test
	variant string // what sets this row apart from another of the type
	// Prepares the panel before the create.
	before func(p *panel) error
	create string // body of the resource block at create
	// A body the panel can apply in place, and the identifiers that the
	// plan of that update must keep known; or why there is none.
	update   string
	ids      []string
	noUpdate string
	// Resources configured beside it that refer to it, by address; the
	// in-place update must leave each of them alone.
	dependents       string
	dependentAddress []string
	// A body that forces replacement; empty: the test taints the resource
	// (the type replaces nothing by itself).
	replace string

	importID func(a attrs) string
	noImport string // why the type cannot be imported
	// Why the plan of an import block cannot be empty for this row.
	importPlans string

	// The panel's object for the state's identifiers, nil when the panel
	// no longer holds it (or, for a firewall, holds it disabled).
	find func(p *panel, a attrs) (object, error)
	// Whether that object carries the state's values (nil: the identifiers
	// are all there is).
	matches func(o object, a attrs) error
	// A change made in the panel that the next apply undoes, or why there
	// is none.
	drift   func(p *panel, a attrs) error
	noDrift string
	// Removes the object in the panel, or why an outside removal cannot be
	// seen.
	remove   func(p *panel, a attrs) error
	noRemove string
	// Why destroy (and so a replacement's destroy) leaves the object in the
	// panel; the checks then expect it still there.
	staysOnDestroy string
}

func (k lasting) address() string { return k.name + ".test" }

// testName names the row's subtest.
func (k lasting) testName() string {
	if k.variant == "" {
		return k.name
	}
	return k.name + "/" + k.variant
}

func (k lasting) config(p *panel, body string) string {
	return p.providerBlock() + fmt.Sprintf("\nresource %q \"test\" {\n%s}\n", k.name, body) + k.dependents
}

// skipped is a step that is not run, with the reason in the test's log.
func skipped(t *testing.T, config, step, why string) resource.TestStep {
	return resource.TestStep{
		Config: config,
		SkipFunc: func() (bool, error) {
			t.Logf("%s: not run: %s", step, why)
			return true, nil
		},
	}
}

// run walks one type through the whole regime against a panel of its own.
func (k lasting) run(t *testing.T) {
	p := startPanel(t)
	addr := k.address()
	var cur, old attrs

	// held checks that the panel holds the object the state describes,
	// with the state's values, and remembers the state.
	held := func(s *terraform.State) error {
		a, err := stateOf(s, addr)
		if err != nil {
			return err
		}
		cur = a
		o, err := k.find(p, a)
		if err != nil {
			return err
		}
		if o == nil {
			return fmt.Errorf("the panel does not hold %s %s", addr, a["id"])
		}
		if k.matches != nil {
			if err := k.matches(o, a); err != nil {
				return fmt.Errorf("the panel's %s differs from the state: %w (panel: %s)", addr, err, jsonString(o))
			}
		}
		return nil
	}
	importID := func(s *terraform.State) (string, error) {
		a, err := stateOf(s, addr)
		if err != nil {
			return "", err
		}
		return k.importID(a), nil
	}

	created := k.config(p, k.create)
	first := resource.TestStep{Config: created, Check: held}
	if k.before != nil {
		first.PreConfig = func() {
			if err := k.before(p); err != nil {
				t.Fatalf("preparing the panel: %v", err)
			}
		}
	}
	steps := []resource.TestStep{first}
	if k.noImport == "" {
		steps = append(steps,
			resource.TestStep{
				ResourceName: addr, ImportState: true, ImportStateIdFunc: importID,
				ImportStateVerify: true,
			},
			resource.TestStep{
				ResourceName: addr, ImportState: true, ImportStateKind: resource.ImportBlockWithID,
				ImportStateIdFunc: importID, ExpectNonEmptyPlan: k.importPlans != "",
			},
			resource.TestStep{
				ResourceName: addr, ImportState: true, ImportStateKind: resource.ImportBlockWithResourceIdentity,
				ExpectNonEmptyPlan: k.importPlans != "",
			})
		if k.importPlans != "" {
			t.Logf("import blocks: the plan may hold a change: %s", k.importPlans)
		}
	} else {
		steps = append(steps, skipped(t, created, "import", k.noImport))
	}

	// gone checks that the panel no longer holds the object `a` describes,
	// or, for a type whose destroy cannot remove it, that it is still there.
	gone := func(a attrs, what string) error {
		o, err := k.find(p, a)
		if err != nil {
			return err
		}
		if k.staysOnDestroy != "" {
			if o == nil {
				return fmt.Errorf("%s is no longer in the panel, though destroy cannot remove it", what)
			}
			t.Logf("%s stays in the panel: %s", what, k.staysOnDestroy)
			return nil
		}
		if o != nil {
			return fmt.Errorf("%s is still in the panel: %s", what, jsonString(o))
		}
		return nil
	}

	last := created
	if k.update != "" {
		last = k.config(p, k.update)
		checks := []plancheck.PlanCheck{
			plancheck.ExpectResourceAction(addr, plancheck.ResourceActionUpdate),
			identifiersKept{addr, k.ids},
		}
		for _, d := range k.dependentAddress {
			checks = append(checks, plancheck.ExpectResourceAction(d, plancheck.ResourceActionNoop))
		}
		steps = append(steps, resource.TestStep{
			Config:           last,
			ConfigPlanChecks: resource.ConfigPlanChecks{PreApply: checks},
			Check:            held,
		})
	} else {
		steps = append(steps, skipped(t, last, "in-place update", k.noUpdate))
	}

	if k.drift != nil {
		steps = append(steps, resource.TestStep{
			PreConfig: func() {
				if err := k.drift(p, cur); err != nil {
					t.Fatalf("changing %s in the panel: %v", addr, err)
				}
			},
			Config:           last,
			ConfigPlanChecks: resource.ConfigPlanChecks{PreApply: []plancheck.PlanCheck{plancheck.ExpectNonEmptyPlan()}},
			Check:            held,
		})
	} else {
		steps = append(steps, skipped(t, last, "change in the panel", k.noDrift))
	}

	replaced := resource.TestStep{
		PreConfig:        func() { old = cur },
		Config:           last,
		ConfigPlanChecks: resource.ConfigPlanChecks{PreApply: []plancheck.PlanCheck{plancheck.ExpectResourceAction(addr, plancheck.ResourceActionReplace)}},
		Check: resource.ComposeTestCheckFunc(held, func(*terraform.State) error {
			return gone(old, "the replaced object")
		}),
	}
	if k.replace != "" {
		last = k.config(p, k.replace)
		replaced.Config = last
	} else {
		replaced.Taint = []string{addr}
	}
	steps = append(steps, replaced)

	if k.remove != nil {
		steps = append(steps, resource.TestStep{
			PreConfig: func() {
				if err := k.remove(p, cur); err != nil {
					t.Fatalf("removing %s in the panel: %v", addr, err)
				}
			},
			Config:           last,
			ConfigPlanChecks: resource.ConfigPlanChecks{PreApply: []plancheck.PlanCheck{plancheck.ExpectResourceAction(addr, plancheck.ResourceActionCreate)}},
			Check:            held,
		})
	} else {
		steps = append(steps, skipped(t, last, "removal in the panel", k.noRemove))
	}

	resource.Test(t, resource.TestCase{
		ExternalProviders: externalProviders,
		Steps:             steps,
		CheckDestroy: func(s *terraform.State) error {
			for a, r := range s.RootModule().Resources {
				if r.Type != k.name || r.Primary == nil {
					continue
				}
				if err := gone(attrs(r.Primary.Attributes), a+" after destroy"); err != nil {
					return err
				}
			}
			return nil
		},
	})
}
