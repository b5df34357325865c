# A server on package 1, owned by user 1, on hypervisor 1. Every size left
# out comes from the package.
resource "marquellon_server" "web" {
  package_id    = 1
  user_id       = 1
  hypervisor_id = 1

  name    = "web-1"
  memory  = 2048
  cores   = 2
  storage = 40

  vnc_enabled = false
}
