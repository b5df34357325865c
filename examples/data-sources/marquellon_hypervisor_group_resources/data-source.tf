# The hypervisors of group 1 with their summed capacity.
data "marquellon_hypervisor_group_resources" "this" {
  id = 1
}
