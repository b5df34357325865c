# Restart server 42: `terraform apply -invoke=action.marquellon_server_power.restart`.
action "marquellon_server_power" "restart" {
  config {
    server_id = 42
    action    = "restart"
  }
}

# Or restart it each time its firewall is created or changed.
resource "marquellon_server_firewall" "web" {
  server_id = 42
  rules = [
    { action = "accept", direction = "in", protocol = "tcp", port = "443", ip = "0.0.0.0/0" },
  ]

  lifecycle {
    action_trigger {
      events  = [after_create, after_update]
      actions = [action.marquellon_server_power.restart]
    }
  }
}
