# An SSH key is imported by its numeric panel ID.
tofu import marquellon_ssh_key.deploy 3
