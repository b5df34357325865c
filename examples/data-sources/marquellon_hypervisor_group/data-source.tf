# Hypervisor group 1.
data "marquellon_hypervisor_group" "this" {
  id = 1
}
