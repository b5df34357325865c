# Installs an operating system onto an existing server. Changing any input
# (the operating system, the name, a key ID) rebuilds the server, which
# wipes its disk: the plan warns before it happens.
resource "marquellon_server_build" "web" {
  server_id = 42
  name      = "web-1"
  osid      = 7
  hostname  = "web-1.example.com"
  ssh_keys  = [3]
  vnc       = false
  ipv6      = false
  email     = false

  # Keeps the installation when a key is replaced and gets a new ID.
  lifecycle {
    ignore_changes = [ssh_keys]
  }
}
