# Every hypervisor of the panel.
data "marquellon_hypervisors" "all" {}
