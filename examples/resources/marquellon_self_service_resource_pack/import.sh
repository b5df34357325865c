# A resource pack is imported by its numeric ID.
tofu import marquellon_self_service_resource_pack.starter 3
