# Lets 192.0.2.10 reach server 42.
resource "marquellon_server_network_whitelist" "office" {
  server_id = 42
  ip        = "192.0.2.10"
}
