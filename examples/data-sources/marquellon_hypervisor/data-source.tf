# Hypervisor 1.
data "marquellon_hypervisor" "this" {
  id = 1
}
