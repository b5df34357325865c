# The module against the fake panel. MARQUELLON_ENDPOINT and
# MARQUELLON_API_TOKEN name the panel (run.sh sets them), for the provider
# and for the control calls of ./tests/panel alike.
variables {
  customer = {
    name  = "Shop Owner"
    email = "owner@shop.example"
    id    = "crm-42"
  }
  server_name = "shop-web"
  ssh_network = "198.51.100.0/24"
}

# Start from a clean record, so the checks below see this file's requests
# only.
run "forget_earlier_requests" {
  module {
    source = "./tests/panel"
  }
  variables {
    method = "DELETE"
    path   = "/requests"
  }
}

run "creates_server_owner_and_firewall" {
  assert {
    condition     = output.open_ports == tolist(["22", "443"])
    error_message = "The firewall should open ports 22 and 443, not ${jsonencode(output.open_ports)}."
  }
  assert {
    condition     = endswith(output.hostname, ".vps.marquellon.test")
    error_message = "The panel names the host; got ${output.hostname}."
  }
  assert {
    condition     = marquellon_server.web.user_id == output.owner_id
    error_message = "The server should belong to the user the module creates."
  }
}

# What the module sent, as the panel recorded it.
run "sent_the_expected_requests" {
  module {
    source = "./tests/panel"
  }
  variables {
    method = "GET"
    path   = "/requests"
  }
  assert {
    condition = one([
      for r in output.answer.data : jsondecode(r.body).email
      if r.method == "POST" && r.path == "/api/v1/users"
    ]) == "owner@shop.example"
    error_message = "Exactly one user should be created, with the customer's e-mail address."
  }
  assert {
    condition = length([
      for r in output.answer.data : r
      if r.method == "POST" && r.path == "/api/v1/servers"
    ]) == 1
    error_message = "Exactly one server should be created."
  }
  assert {
    condition = anytrue([
      for r in output.answer.data : strcontains(r.body, "198.51.100.0/24")
      if endswith(r.path, "/firewall/eth0/rules")
    ])
    error_message = "The firewall rules should let the SSH network in."
  }
}
