# Everything a panel holds, for `terraform query -generate-config-out=found.tf`.
list "marquellon_server" "all" {
  provider = marquellon
}

list "marquellon_server_firewall" "all" {
  provider = marquellon
}

list "marquellon_server_traffic_block" "all" {
  provider = marquellon
}

# SSH keys are listed per user, users by their external relation IDs.
list "marquellon_user" "customers" {
  provider = marquellon
  config {
    ext_relation_ids = ["cust-1001", "cust-1002"]
  }
}

list "marquellon_ssh_key" "of_cust_1001" {
  provider = marquellon
  config {
    user_id = 7
  }
}

# Resource packs are listed by their IDs.
list "marquellon_self_service_resource_pack" "customers" {
  provider = marquellon
  config {
    ids = [12, 13]
  }
}
