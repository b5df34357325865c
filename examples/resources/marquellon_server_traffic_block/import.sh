# A traffic block is imported by the server ID and the block ID.
tofu import marquellon_server_traffic_block.outbound 42/7
