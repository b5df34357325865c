# The firewall of server 42 on its first interface.
data "marquellon_server_firewall" "this" {
  server_id      = 42
  interface_name = "eth0"
}
