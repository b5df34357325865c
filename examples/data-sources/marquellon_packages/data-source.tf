# Every package of the panel.
data "marquellon_packages" "all" {}
