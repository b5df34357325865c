# The panel failing while the module is applied. This file is meant to FAIL:
# run.sh runs it on its own (-test-directory=faults) and checks that the
# apply stops with the panel's error and that the fault was used up.
variables {
  customer = {
    name  = "Shop Owner"
    email = "owner@shop.example"
    id    = "crm-42"
  }
  server_name = "shop-web"
  ssh_network = "198.51.100.0/24"
}

# A test step that arms the fault: the next server creation is answered
# with a 503 and the panel's maintenance message.
run "panel_refuses_the_next_server" {
  module {
    source = "./tests/panel"
  }
  variables {
    method = "POST"
    path   = "/faults"
    body = jsonencode({
      method = "POST"
      path   = "/api/v1/servers"
      status = 503
      body   = jsonencode({ message = "The panel is down for maintenance." })
      times  = 1
    })
  }
  assert {
    condition     = output.answer.data.times == 1
    error_message = "The panel should have armed the fault once."
  }
}

run "apply_stops_at_the_server" {}
