# SSH key 3.
data "marquellon_ssh_key" "this" {
  id = 3
}
