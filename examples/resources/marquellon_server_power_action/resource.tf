# Restarts server 42 once; a new value in triggers restarts it again.
resource "marquellon_server_power_action" "restart" {
  server_id = 42
  action    = "restart"

  triggers = {
    release = "2024-06-01"
  }
}
