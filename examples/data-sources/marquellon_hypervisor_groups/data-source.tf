# Every hypervisor group of the panel.
data "marquellon_hypervisor_groups" "all" {}
