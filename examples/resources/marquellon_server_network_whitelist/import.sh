# A whitelist entry is imported by the server ID and the address.
tofu import marquellon_server_network_whitelist.office 42/198.51.100.7
