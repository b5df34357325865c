# A whitelist entry is imported by the server ID and the address.
# The panel cannot be asked for the entry itself: the import checks that the
# server exists and takes the address as given.
tofu import marquellon_server_network_whitelist.office 42/198.51.100.7
