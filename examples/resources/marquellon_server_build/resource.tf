# Installs an operating system onto an existing server. Changing the
# operating system or the name rebuilds the server.
resource "marquellon_server_build" "web" {
  server_id = 42
  name      = "web-1"
  osid      = 7
  hostname  = "web-1.example.com"
  ssh_keys  = [3]
  vnc       = false
  ipv6      = false
  email     = false
}
