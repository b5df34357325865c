# The SSH keys of user 1.
data "marquellon_ssh_keys_by_user" "this" {
  user_id = 1
}
