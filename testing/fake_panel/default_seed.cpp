// The default seed, the same text as seed.json beside this file (a unit test
// keeps the two equal). Edit seed.json, then paste it between the markers.
#include "testing/fake_panel/store.h"

namespace mq::fake {

// Hands out the built-in starting data as JSON text, without parsing or copying it. The view
// points into a string literal, so it stays valid for the whole run and the caller has nothing to
// free. Records refer to each other by id, and nothing here checks those links: server 2 names
// owner 2, hypervisor 3, package 2 and resource pack 1, which in turn belongs to user 2. Its osId
// 103 is a template whose `_packages` includes package 2. Changing or removing an id therefore
// means following it through the other lists.
std::string_view defaultSeed() {
  // Some figures depend on each other. On every hypervisor, max equals allocated plus free, as in
  // 262144 = 65536 + 196608, and a server's `settings.resources` repeat its package's memory,
  // storage and traffic. The report's total is 744 hours at 0.0125, which is 9.30. User 3,
  // hypervisor 4, group 3, package 4 and IP block 3 are the disabled records; enabling one removes
  // the sole disabled example of its kind. User 3's extRelationId holds a slash and a space, which
  // need percent-encoding in a URL path segment. In this raw literal JSON quotes need no escaping,
  // but )SEED" would end it early.
  static constexpr std::string_view kSeed = R"SEED(
{
  "users": [
    {"id": 1, "name": "Ada Operator", "email": "ada@example.test", "extRelationId": "ext-1", "enabled": true, "created": "2024-01-10T09:00:00+00:00", "updated": "2024-01-10T09:00:00+00:00"},
    {"id": 2, "name": "Ben Customer", "email": "ben@example.test", "extRelationId": "ext-2", "enabled": true, "created": "2024-02-01T12:30:00+00:00", "updated": "2024-03-05T08:15:00+00:00"},
    {"id": 3, "name": "Cleo Disabled", "email": "cleo@example.test", "extRelationId": "cust/3 alpha", "enabled": false, "created": "2024-02-20T16:45:00+00:00", "updated": "2024-02-20T16:45:00+00:00"}
  ],
  "hypervisors": [
    {"id": 1, "name": "hv-ams-01", "type": "kvm", "hostname": "hv-ams-01.dc.example.test", "enabled": true, "groupId": 1,
     "_resources": {"memory": {"max": 262144, "allocated": 65536, "free": 196608}, "cpuCores": {"max": 64, "allocated": 20, "free": 44}, "localStorage": {"max": 4000, "allocated": 1200, "free": 2800}}},
    {"id": 2, "name": "hv-ams-02", "type": "kvm", "hostname": "hv-ams-02.dc.example.test", "enabled": true, "groupId": 1,
     "_resources": {"memory": {"max": 131072, "allocated": 32768, "free": 98304}, "cpuCores": {"max": 32, "allocated": 8, "free": 24}, "localStorage": {"max": 2000, "allocated": 500, "free": 1500}}},
    {"id": 3, "name": "hv-fra-01", "type": "kvm", "hostname": "hv-fra-01.dc.example.test", "enabled": true, "groupId": 2,
     "_resources": {"memory": {"max": 196608, "allocated": 0, "free": 196608}, "cpuCores": {"max": 48, "allocated": 0, "free": 48}, "localStorage": {"max": 3000, "allocated": 0, "free": 3000}}},
    {"id": 4, "name": "hv-old-01", "type": "kvm", "hostname": "hv-old-01.dc.example.test", "enabled": false, "groupId": 2,
     "_resources": {"memory": {"max": 65536, "allocated": 65536, "free": 0}, "cpuCores": {"max": 16, "allocated": 16, "free": 0}, "localStorage": {"max": 1000, "allocated": 1000, "free": 0}}}
  ],
  "hypervisorGroups": [
    {"id": 1, "name": "Amsterdam", "enabled": true},
    {"id": 2, "name": "Frankfurt", "enabled": true},
    {"id": 3, "name": "Reserve", "enabled": false}
  ],
  "packages": [
    {"id": 1, "name": "Small", "enabled": true, "cpuCores": 1, "memory": 1024, "primaryStorage": 20, "traffic": 1000, "primaryNetworkSpeedIn": 1000, "primaryNetworkSpeedOut": 1000, "ipv4": 1, "primaryStorageProfile": 1, "primaryNetworkProfile": 1},
    {"id": 2, "name": "Medium", "enabled": true, "cpuCores": 2, "memory": 4096, "primaryStorage": 80, "traffic": 4000, "primaryNetworkSpeedIn": 1000, "primaryNetworkSpeedOut": 1000, "ipv4": 1, "primaryStorageProfile": 1, "primaryNetworkProfile": 1},
    {"id": 3, "name": "Large", "enabled": true, "cpuCores": 8, "memory": 16384, "primaryStorage": 320, "traffic": 0, "primaryNetworkSpeedIn": 10000, "primaryNetworkSpeedOut": 10000, "ipv4": 2, "primaryStorageProfile": 2, "primaryNetworkProfile": 2},
    {"id": 4, "name": "Legacy", "enabled": false, "cpuCores": 1, "memory": 512, "primaryStorage": 10, "traffic": 500, "primaryNetworkSpeedIn": 100, "primaryNetworkSpeedOut": 100, "ipv4": 1, "primaryStorageProfile": 1, "primaryNetworkProfile": 1}
  ],
  "templates": [
    {"id": 101, "name": "Debian 12", "type": "linux", "_packages": [1, 2, 3]},
    {"id": 102, "name": "Ubuntu 24.04", "type": "linux", "_packages": [1, 2, 3]},
    {"id": 103, "name": "Rocky Linux 9", "type": "linux", "_packages": [2, 3]},
    {"id": 201, "name": "Windows Server 2022", "type": "windows", "_packages": [3]}
  ],
  "servers": [
    {"id": 1, "uuid": "6f1c2d3e-4a5b-4c6d-8e7f-0a1b2c3d4e5f", "name": "web-1", "hostname": "s1-6f1c2d3e.vps.marquellon.test", "ownerId": 1, "hypervisorId": 1, "packageId": 1, "suspended": false, "state": "running",
     "cpu": {"cores": 1, "throttle": 0},
     "settings": {"resources": {"memory": 1024, "storage": 20, "traffic": 1000, "cpuCores": 1, "networkSpeedInbound": 1000, "networkSpeedOutbound": 1000, "storageProfile": 1, "networkProfile": 1}, "backupPlan": 1, "customXML": null},
     "vnc": {"enabled": false}, "traffic": {"used": 123, "limit": 1000}, "ipv4": ["203.0.113.10"], "osId": 101,
     "created": "2024-03-01T10:00:00+00:00", "updated": "2024-03-01T10:00:00+00:00"},
    {"id": 2, "uuid": "9a8b7c6d-5e4f-4a3b-9c2d-1e0f9a8b7c6d", "name": "db-1", "hostname": "s2-9a8b7c6d.vps.marquellon.test", "ownerId": 2, "hypervisorId": 3, "packageId": 2, "suspended": false, "state": "running", "resourcePackId": 1,
     "cpu": {"cores": 2, "throttle": 0},
     "settings": {"resources": {"memory": 4096, "storage": 80, "traffic": 4000, "cpuCores": 2, "networkSpeedInbound": 1000, "networkSpeedOutbound": 1000, "storageProfile": 1, "networkProfile": 1}, "backupPlan": null, "customXML": null},
     "vnc": {"enabled": false}, "traffic": {"used": 2048, "limit": 4000}, "ipv4": ["203.0.113.11"], "osId": 103,
     "created": "2024-03-02T11:00:00+00:00", "updated": "2024-03-02T11:00:00+00:00"}
  ],
  "trafficBlocks": [
    {"id": 1, "type": "outbound", "serverId": 2, "created": "2024-04-01T00:00:00+00:00"}
  ],
  "backupPlans": [
    {"id": 1, "name": "Daily, 7 kept"},
    {"id": 2, "name": "Weekly, 4 kept"}
  ],
  "backups": [
    {"id": 1, "serverId": 1, "type": "automatic", "created": "2024-05-01T02:00:00+00:00"},
    {"id": 2, "serverId": 1, "type": "automatic", "created": "2024-05-02T02:00:00+00:00"},
    {"id": 3, "serverId": 1, "type": "manual", "created": "2024-05-02T14:20:00+00:00"}
  ],
  "ipBlocks": [
    {"id": 1, "name": "AMS public v4", "type": 4, "ipv4": {"gateway": "203.0.113.1", "netmask": "255.255.255.0"}, "enabled": true},
    {"id": 2, "name": "FRA public v4", "type": 4, "ipv4": {"gateway": "198.51.100.1", "netmask": "255.255.255.0"}, "enabled": true},
    {"id": 3, "name": "Lab", "type": 4, "ipv4": {"gateway": "192.0.2.1", "netmask": "255.255.255.128"}, "enabled": false}
  ],
  "isos": [
    {"id": 1, "name": "systemrescue-11.00-amd64.iso"},
    {"id": 2, "name": "debian-12.5.0-amd64-netinst.iso"}
  ],
  "dnsServices": [
    {"id": 1, "name": "Primary DNS", "type": "powerdns"},
    {"id": 2, "name": "Reverse DNS", "type": "reverse"}
  ],
  "queue": [
    {"id": 1, "status": "completed", "action": "create", "serverId": 1, "created": "2024-03-01T10:00:00+00:00"},
    {"id": 2, "status": "failed", "action": "backup", "serverId": 2, "created": "2024-05-03T02:00:00+00:00"}
  ],
  "sshKeys": [
    {"id": 1, "name": "ada-laptop", "type": "ssh-ed25519", "publicKey": "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIFakeKeyForTestsOnlyAdaLaptop0000000000000 ada@laptop", "enabled": true, "userId": 1, "created": "2024-01-11T09:00:00+00:00", "updated": "2024-01-11T09:00:00+00:00"},
    {"id": 2, "name": "ada-ci", "type": "ssh-ed25519", "publicKey": "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIFakeKeyForTestsOnlyAdaCi00000000000000000 ci", "enabled": true, "userId": 1, "created": "2024-01-12T09:00:00+00:00", "updated": "2024-01-12T09:00:00+00:00"}
  ],
  "currencies": [
    {"id": 1, "code": "USD", "name": "US Dollar"},
    {"id": 2, "code": "EUR", "name": "Euro"},
    {"id": 3, "code": "GBP", "name": "Pound Sterling"}
  ],
  "credits": [],
  "resourcePacks": [
    {"id": 1, "name": "Ben's starter pack", "userId": 2, "packId": 1, "created": "2024-03-02T10:00:00+00:00", "updated": "2024-03-02T10:00:00+00:00"}
  ],
  "hourlyGroupProfiles": [],
  "resourceGroupProfiles": [],
  "hourlyResourcePacks": [],
  "rawStats": [
    {"kind": "hourlyStats", "userId": 1, "groupId": 1, "body": {
      "data": {
        "userId": 1,
        "groupId": 1,
        "hours": [
          {"hour": "2024-05-01T00:00:00+00:00", "cpu": 0.42, "memory": 1024, "cost": 0.0125},
          {"hour": "2024-05-01T01:00:00+00:00", "cpu": 0.40, "memory": 1024, "cost": 0.0125}
        ]
      }
    }},
    {"kind": "report", "userId": 1, "groupId": 1, "body": {
      "data": {
        "period": "2024-05",
        "currency": "USD",
        "total": 9.30,
        "lines": [
          {"server": "web-1", "hours": 744, "amount": 9.30}
        ]
      }
    }},
    {"kind": "usage", "userId": 1, "groupId": 1, "body": {
      "data": {
        "servers": 1,
        "memory": 1024,
        "cpuCores": 1,
        "storage": 20,
        "credit": {"balance": 40.70, "currency": "USD"}
      }
    }},
    {"kind": "hourlyStats", "userId": 2, "groupId": 2, "body": {"data": {"userId": 2, "groupId": 2, "hours": []}}}
  ]
}
)SEED";
  // Moves the start of the view by one character, so the text begins at the opening brace and ends
  // with the line break after the closing one. This relies on the JSON starting on the line below
  // the marker: pulled up onto the marker's own line, it would lose its first brace here and no
  // longer parse.
  return kSeed.substr(1);  // drop the line break after the opening marker
}

}  // namespace mq::fake
