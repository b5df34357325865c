# The firewall of server 42 on its first interface, with two rules.
resource "marquellon_server_firewall" "web" {
  server_id      = 42
  interface_name = "eth0"

  rules = [
    {
      direction = "in"
      protocol  = "tcp"
      port      = "443"
      ip        = "0.0.0.0/0"
      action    = "accept"
    },
    {
      direction = "in"
      protocol  = "tcp"
      port      = "22"
      ip        = "192.0.2.0/24"
      action    = "accept"
    },
  ]
}
