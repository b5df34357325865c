# The operating system templates offered with package 1.
data "marquellon_package_templates" "this" {
  package_id = 1
}
