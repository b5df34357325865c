# The enabled eth0 firewalls of every server.
list "marquellon_server_firewall" "all" {
  provider = marquellon
}
