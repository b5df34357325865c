// Writes the page templates that tfplugindocs renders docs/ with, one per
// resource, data source and ephemeral resource, plus the index page; and,
// given a pages folder, the finished pages of the list resources and
// actions, which the schema that tfplugindocs reads (the one OpenTofu
// prints) does not hold.
//
// The schema JSON the CLI prints carries modes, types, descriptions and
// sensitivity, but not the planning behaviours (forces replacement, static
// defaults) nor the checks made at validation (NotEmpty, Positive, OneOf).
// Those live only in the provider's own schema, so they are read from it
// here: the planning notes go into each page, the checks into CHECKS, which
// scripts/docs appends to the attributes' descriptions in the schema JSON so
// that each shows on its attribute's line. That keeps the docs from
// drifting away from what the provider actually plans and checks.
//
// Each page's subcategory is the family folder of its type's source file
// under SOURCE_DIR/src/provider; the import examples are built from the
// `tofu import` line of SOURCE_DIR/examples/resources/<type>/import.sh.
// With PAGESDIR, the pages of the list resources and actions (which the
// CLI's schema JSON does not hold) are written there whole, with their
// examples from SOURCE_DIR/examples.
//
//   mq_doc_templates OUTDIR SOURCE_DIR CHECKS [PAGESDIR]
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "framework/resource.h"
#include "framework/schema.h"
#include "provider/common.h"
#include "provider/provider.h"

namespace {

namespace fs = std::filesystem;
using mq::tf::Attr;

void Notes(const std::vector<Attr>& attrs, const std::string& prefix, std::vector<std::string>& out,
           const mq::provider::DocumentedPlanning* planning = nullptr) {
  for (const Attr& a : attrs) {
    const std::string name = prefix + a.name;
    if (a.requiresReplace) {
      out.push_back("- `" + name + "`: changing it forces replacement: " +
                    (planning ? planning->ReplacementNote() : "the resource is destroyed and created anew."));
    }
    if (a.defaultValue) {
      out.push_back("- `" + name + "`: defaults to `" + a.defaultValue->debugString() +
                    "` when the configuration leaves it out.");
    }
    Notes(a.nested, name + ".", out, planning);
  }
}

// The page's subcategory, from the family folder of the type's source file
// (src/provider/<family>/<kind>_<short>.cpp).
std::string Subcategory(const fs::path& sourceDir, const std::string& kind, const std::string& shortName) {
  static const std::map<std::string, std::string> kFamilies = {
      {"server", "Servers"},      {"networking", "Networking"},     {"account", "Accounts"},
      {"catalogue", "Catalogue"}, {"self_service", "Self-service"},
  };
  for (const auto& [folder, title] : kFamilies) {
    if (fs::exists(sourceDir / "src" / "provider" / folder / (kind + "_" + shortName + ".cpp"))) return title;
  }
  return "";
}

// Appends `s` to `out` as a JSON string.
void AppendJSONString(std::string& out, const std::string& s) {
  out += '"';
  for (char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

// The sentence a declared check adds to its attribute's description, or
// nothing where the description already says it.
std::vector<std::string> CheckSentences(const Attr& a) {
  std::vector<std::string> out;
  if (a.notEmpty) out.push_back("Must not be empty.");
  if (a.positiveSummary) out.push_back("Must be a positive integer.");
  if (!a.oneOf.empty()) {
    std::string t = "Must be one of: ";
    for (size_t i = 0; i < a.oneOf.size(); ++i) t += (i ? ", `" : "`") + a.oneOf[i] + "`";
    out.push_back(t + ".");
  }
  std::vector<std::string> fresh;
  for (auto& t : out)
    if (a.description.find(t) == std::string::npos) fresh.push_back(t);
  return fresh;
}

// One entry of CHECKS: the schema JSON's kind ("resource_schemas", ...), the
// type, the path from its block to the attribute, and the text to append.
struct Check {
  std::string kind, typeName;
  std::vector<std::string> path;
  std::string text;
};

void Checks(const std::vector<Attr>& attrs, const std::vector<std::string>& prefix, const std::string& kind,
            const std::string& typeName, bool listDataSource, std::vector<Check>& out) {
  for (const Attr& a : attrs) {
    std::vector<std::string> path = prefix;
    path.push_back("attributes");
    path.push_back(a.name);
    std::string text;
    for (const auto& t : CheckSentences(a)) text += (text.empty() ? "" : " ") + t;
    // The page size of a list data source reads like a limit; it is not one.
    if (listDataSource && prefix.empty() && a.name == "results") {
      text += std::string(text.empty() ? "" : " ") +
              "Not a limit, despite the wording: it is the page size the provider asks the panel for, and it "
              "reads every page, so the list holds all items whatever the value.";
    }
    if (!text.empty()) out.push_back({kind, typeName, path, text});
    if (!a.nested.empty()) {
      std::vector<std::string> nested = path;
      nested.push_back("nested_type");
      Checks(a.nested, nested, kind, typeName, false, out);
    }
  }
}

std::string ChecksJSON(const std::vector<Check>& checks) {
  std::string out = "[\n";
  for (size_t i = 0; i < checks.size(); ++i) {
    const Check& c = checks[i];
    out += "  {\"kind\": ";
    AppendJSONString(out, c.kind);
    out += ", \"type\": ";
    AppendJSONString(out, c.typeName);
    out += ", \"path\": [";
    for (size_t j = 0; j < c.path.size(); ++j) {
      if (j) out += ", ";
      AppendJSONString(out, c.path[j]);
    }
    out += "], \"text\": ";
    AppendJSONString(out, c.text);
    out += i + 1 < checks.size() ? "},\n" : "}\n";
  }
  return out + "]\n";
}

// The address and import ID of the `tofu import` line of an import.sh.
struct ImportExample {
  std::string address, id;
};
std::optional<ImportExample> ReadImportExample(const fs::path& file) {
  std::ifstream f(file);
  std::string line;
  while (std::getline(f, line)) {
    std::istringstream words(line);
    std::string cli, command;
    ImportExample e;
    if (words >> cli >> command >> e.address >> e.id && (cli == "tofu" || cli == "terraform") && command == "import")
      return e;
  }
  return std::nullopt;
}

// The import ID's parts as identity values: the whole ID for an identity of
// one attribute, else the ID split at "/" (or "-") when the parts match the
// attributes in number. Empty when they do not.
std::vector<std::string> IdentityValues(const std::string& id, size_t count) {
  if (count == 1) return {id};
  for (char sep : {'/', '-'}) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(id);
    while (std::getline(in, part, sep)) parts.push_back(part);
    if (parts.size() == count) return parts;
  }
  return {};
}

// The import blocks of an importable type: by its import ID, which every
// version with import blocks reads, and by its identity (an empty string
// for a type without one), with the values of the type's import example.
std::string ImportBlocks(const std::string& typeName, const std::optional<ImportExample>& example,
                         const mq::tf::IdentitySchema* identity) {
  const std::string address = example ? example->address : typeName + ".example";
  const std::string id = example ? example->id : "1";
  std::string t =
      "\n\nIn a configuration, an `import` block adopts it during `plan` and `apply` (OpenTofu, and Terraform\n"
      "1.5 and later):\n\n"
      "```terraform\nimport {\n  to = " +
      address + "\n  id = \"" + id + "\"\n}\n```";
  if (identity == nullptr) return t;
  const auto& attrs = identity->attributes();
  std::vector<std::string> values = IdentityValues(id, attrs.size());
  size_t width = 0;
  for (const auto& a : attrs) width = std::max(width, a.name.size());
  t += "\n\n### Import by identity\n\n"
       "With OpenTofu 1.12 or Terraform 1.12 and newer, an `import` block can name the object by its\n"
       "identity instead of the import ID; `plan -generate-config-out=FILE` then writes its configuration.\n\n"
       "```terraform\nimport {\n  to = " +
       address + "\n  identity = {\n";
  for (size_t i = 0; i < attrs.size(); ++i) {
    const bool text = attrs[i].type.kind() == mq::tf::TypeKind::String;
    std::string v = i < values.size() ? values[i] : (text ? "..." : "1");
    t += "    " + attrs[i].name + std::string(width - attrs[i].name.size(), ' ') + " = " +
         (text ? "\"" + v + "\"" : v) + "\n";
  }
  t += "  }\n}\n```\n\nIdentity attributes (all required for import):\n\n";
  for (const auto& a : attrs) {
    t += "- `" + a.name + "` (" + (a.type.kind() == mq::tf::TypeKind::String ? "String" : "Number") + ") " +
         a.description + "\n";
  }
  return t;
}

// What an ephemeral resource needs of the CLI.
const char* kEphemeralVersions =
    "-> Ephemeral resources need OpenTofu 1.11 or Terraform 1.10 and newer; older versions reject the\n"
    "`ephemeral` block. The values it reads are never written to the plan or the state.\n\n";

// The action that does what a trigger-style resource does, for its page.
const char* ActionOf(const std::string& typeName) {
  if (typeName == "marquellon_server_power_action") return "marquellon_server_power";
  if (typeName == "marquellon_server_build") return "marquellon_server_reinstall";
  if (typeName == "marquellon_self_service_pack_servers_action") return "marquellon_self_service_pack_servers";
  return nullptr;
}

std::string Page(const std::string& subcategory, const std::vector<std::string>& notes, bool importable,
                 const std::string& importBlocks = "", const char* note = "", const char* action = nullptr) {
  std::string t =
      "---\n"
      "page_title: \"{{.Name}} {{.Type}} - {{.RenderedProviderName}}\"\n"
      "subcategory: \"" +
      subcategory +
      "\"\n"
      "description: |-\n"
      "{{ .Description | plainmarkdown | trimspace | prefixlines \"  \" }}\n"
      "---\n\n"
      "# {{.Name}} ({{.Type}})\n\n" +
      std::string(note) +
      "{{ .Description | trimspace }}\n"
      "{{- if .HasExample }}\n\n"
      "## Example\n\n"
      "{{ tffile .ExampleFile }}\n"
      "{{- end }}\n\n"
      "{{ .SchemaMarkdown | trimspace }}\n";
  if (!notes.empty()) {
    t += "\n## Planning\n\n";
    for (const auto& n : notes) t += n + "\n";
  }
  if (action != nullptr) {
    t += std::string("\n## As an action\n\n") +
         "Terraform 1.14 and newer also offer this operation as the action [`" + action + "`](../actions/" +
         std::string(action).substr(std::string("marquellon_").size()) +
         ".md), which runs each time it is invoked (`terraform apply -invoke=...`) or triggered\n"
         "from another resource's `action_trigger`, and keeps nothing in the state. This resource stays for\n"
         "OpenTofu and older Terraform releases.\n";
  }
  if (importable) {
    t += "{{- if .HasImport }}\n\n"
         "## Import\n\n"
         "An existing object is adopted with `tofu import` (or `terraform import`) and the import ID\n"
         "below; the next refresh fills in the other attributes.\n\n"
         "{{ codefile \"shell\" .ImportFile }}" +
         importBlocks + "\n{{- end }}\n";
  }
  return t;
}

const char* kIndex =
    "---\n"
    "page_title: \"{{.RenderedProviderName}} Provider\"\n"
    "description: |-\n"
    "  Manages the servers, networking, users and self-service billing objects of a Marquellon hosting control "
    "panel.\n"
    "---\n\n"
    "# {{.RenderedProviderName}} Provider\n\n"
    "Manages the servers, networking, users and self-service billing objects of a Marquellon hosting\n"
    "control panel, and looks up what the panel holds through data sources. Every operation is a call\n"
    "to the panel's REST API under `/api/v1`, authenticated with a bearer token.\n\n"
    "The provider block names the panel's endpoint and an API token. Both may come from the\n"
    "environment instead: `MARQUELLON_ENDPOINT` and `MARQUELLON_API_TOKEN`. A value set (and not\n"
    "empty) in the block wins over the environment.\n\n"
    "## Retries\n\n"
    "By default a request is sent once and its failure is the operation's error. With `max_retries`\n"
    "(or `MARQUELLON_MAX_RETRIES`; the block wins when set) a request is sent again up to that many\n"
    "times. GET and DELETE requests are retried after 429, 502, 503 or 504, and after a connection\n"
    "that failed before any of the request was sent. POST and PUT requests, which the panel may have\n"
    "acted on, are retried only after 429, after 503 with a `Retry-After` header (both refusals made\n"
    "before any work) and after a connection that failed before anything was sent; never after 502,\n"
    "504 or a connection lost once the request was sent, and the transport never sends one twice on\n"
    "its own. The waits start at one second and double per retry, with jitter, up to `retry_max_wait`\n"
    "(30 seconds by default); a `Retry-After` header (seconds or an HTTP date) sets the wait instead,\n"
    "and one that asks for longer than `retry_max_wait` ends the retries. When an answer is not\n"
    "retried for one of these reasons, the error says so after the panel's message.\n\n"
    "## Logging\n\n"
    "The provider writes its log lines into the CLI's log, which the CLI keeps when `TF_LOG` or\n"
    "`TF_LOG_PROVIDER` is set, at that level (`TF_LOG_PATH` names a file for it). The provider's own\n"
    "level is that of `TF_LOG_PROVIDER_MARQUELLON`, `TF_LOG_PROVIDER` or `TF_LOG`, the first that is\n"
    "set: `TF_LOG_PROVIDER_MARQUELLON` quiets this provider within the CLI's log (`OFF`, or `DEBUG`\n"
    "under `TF_LOG=TRACE`), and alone shows nothing. With none set it writes nothing. `DEBUG`\n"
    "shows one line per API call (method, path, query, status, bytes, duration) and per protocol call,\n"
    "and each retry with its wait; `TRACE` adds the request and response bodies, cut at 8 KiB. The\n"
    "API token, and members named like passwords, tokens, secrets and URLs (console and login URLs\n"
    "carry access tokens), are shown as `***`.\n\n"
    "Requests carry the User-Agent `terraform-provider-marquellon/<version>` followed by\n"
    "`Terraform/<version>` with the version the CLI reports to providers.\n"
    "{{- if .HasExample }}\n\n"
    "## Example\n\n"
    "{{ tffile .ExampleFile }}\n"
    "{{- end }}\n\n"
    "{{ .SchemaMarkdown | trimspace }}\n";

bool Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream f(path, std::ios::binary);
  f << text;
  return static_cast<bool>(f);
}

// "marquellon_server_ipv4" -> "server_ipv4"
std::string Short(const std::string& typeName) {
  const std::string prefix = "marquellon_";
  return typeName.rfind(prefix, 0) == 0 ? typeName.substr(prefix.size()) : typeName;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::string TypeText(const Attr& a) {
  switch (a.kind) {
    case mq::tf::AttrKind::String: return "String";
    case mq::tf::AttrKind::Int64:
    case mq::tf::AttrKind::Float64: return "Number";
    case mq::tf::AttrKind::Bool: return "Boolean";
    case mq::tf::AttrKind::List:
      return a.type.json() == "[\"list\",\"string\"]" ? "List of String" : "List of Number";
    case mq::tf::AttrKind::Map: return "Map of String";
    case mq::tf::AttrKind::NestedList: return "List of Object";
  }
  return "";
}

std::string SchemaSection(const mq::tf::Schema& schema, const std::string& heading) {
  std::string required, optional;
  for (const Attr& a : schema.attributes()) {
    const std::string line = "- `" + a.name + "` (" + TypeText(a) + ") " + a.description + "\n";
    (a.required ? required : optional) += line;
  }
  std::string t = "## " + heading + "\n";
  if (!required.empty()) t += "\n### Required\n\n" + required;
  if (!optional.empty()) t += "\n### Optional\n\n" + optional;
  return t;
}

// A finished page of a type that only the newer CLIs know.
std::string NewerTypePage(const std::string& typeName, const std::string& kind, const std::string& subcategory,
                          const mq::tf::Schema& schema, const std::string& intro, const std::string& example,
                          const std::string& schemaHeading) {
  std::string t = "---\npage_title: \"" + typeName + " " + kind + " - Marquellon\"\nsubcategory: \"" + subcategory +
                  "\"\ndescription: |-\n  " + schema.description() + "\n---\n\n# " + typeName + " (" + kind +
                  ")\n\n" + schema.description() + "\n\n" + intro;
  if (!example.empty()) t += "\n## Example\n\n```terraform\n" + example + "```\n";
  return t + "\n" + SchemaSection(schema, schemaHeading);
}

bool WriteNewerTypePages(mq::tf::Provider& provider, const std::string& providerType, const fs::path& pages,
                         const fs::path& sourceDir) {
  const fs::path examples = sourceDir / "examples";
  bool ok = true;
  for (const auto& make : provider.ListResources()) {
    auto l = make();
    mq::tf::MetadataResponse m;
    l->Metadata({providerType}, m);
    const std::string intro =
        "A list resource finds the `" + m.typeName +
        "` objects that the panel holds, for `terraform query` (Terraform 1.14 and newer;\n"
        "OpenTofu and older Terraform releases do not offer list resources). It lists each object by its\n"
        "identity; with `include_resource = true` in the `list` block, or with `-generate-config-out`, also\n"
        "with its whole state, read as a refresh after an import would read it. The generated\n"
        "configuration then imports the objects with a plan that changes nothing; see the guide\n"
        "\"Adopting an existing panel\".\n";
    ok = Write(pages / "list-resources" / (Short(m.typeName) + ".md"),
               NewerTypePage(m.typeName, "List Resource", Subcategory(sourceDir, "list_resource", Short(m.typeName)),
                             l->GetSchema(), intro,
                             ReadFile(examples / "list-resources" / m.typeName / "list.tfquery.hcl"),
                             "Schema of the `config` block")) &&
         ok;
  }
  for (const auto& make : provider.Actions()) {
    auto a = make();
    mq::tf::MetadataResponse m;
    a->Metadata({providerType}, m);
    const std::string intro =
        "An action runs each time it is invoked, with `terraform apply -invoke=action." + m.typeName +
        ".NAME`,\nor when a resource's `lifecycle { action_trigger { ... } }` fires (`after_create`,\n"
        "`after_update`); it keeps nothing in the state. Terraform 1.14 and newer offer actions; OpenTofu\n"
        "and older Terraform releases use the trigger-style resource that sends the same request.\n"
        "Its configuration is checked as the resource's is, at validate, before anything is sent.\n";
    ok = Write(pages / "actions" / (Short(m.typeName) + ".md"),
               NewerTypePage(m.typeName, "Action", Subcategory(sourceDir, "action", Short(m.typeName)),
                             a->GetSchema(), intro, ReadFile(examples / "actions" / m.typeName / "action.tf"),
                             "Schema of the `config` block")) &&
         ok;
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: %s OUTDIR SOURCE_DIR CHECKS [PAGESDIR]\n", argv[0]);
    return 2;
  }
  const fs::path out = argv[1];
  const fs::path sourceDir = argv[2];
  auto provider = mq::provider::New("docs")();
  mq::tf::ProviderMetadataResponse meta;
  provider->Metadata(meta);
  bool ok = Write(out / "index.md.tmpl", kIndex);
  std::vector<Check> checks;
  std::vector<std::string> unsorted;
  // subcategory KIND SHORT: the page's subcategory; a type outside the
  // family folders is an error (its page would land in no group).
  auto subcategory = [&](const std::string& kind, const std::string& shortName) {
    std::string s = Subcategory(sourceDir, kind, shortName);
    if (s.empty()) unsorted.push_back(kind + "_" + shortName);
    return s;
  };

  for (const auto& make : provider->Resources()) {
    auto r = make();
    mq::tf::MetadataResponse m;
    r->Metadata({meta.typeName}, m);
    const std::string shortName = Short(m.typeName);
    const mq::tf::Schema schema = r->GetSchema();
    std::vector<std::string> notes;
    const auto* planning = dynamic_cast<const mq::provider::DocumentedPlanning*>(r.get());
    Notes(schema.attributes(), "", notes, planning);
    if (planning) notes.push_back("- Destroy: " + planning->DestroyNote());
    Checks(schema.attributes(), {}, "resource_schemas", m.typeName, false, checks);
    const bool importable = dynamic_cast<mq::tf::ResourceWithImportState*>(r.get()) != nullptr;
    std::string importBlocks;
    if (importable) {
      const auto example = ReadImportExample(sourceDir / "examples" / "resources" / m.typeName / "import.sh");
      std::optional<mq::tf::IdentitySchema> identity;
      if (auto* withIdentity = dynamic_cast<mq::tf::ResourceWithIdentity*>(r.get())) {
        identity = withIdentity->GetIdentitySchema();
      }
      importBlocks = ImportBlocks(m.typeName, example, identity ? &*identity : nullptr);
    }
    ok = Write(out / "resources" / (shortName + ".md.tmpl"),
               Page(subcategory("resource", shortName), notes, importable, importBlocks, "", ActionOf(m.typeName))) &&
         ok;
  }
  for (const auto& make : provider->DataSources()) {
    auto d = make();
    mq::tf::MetadataResponse m;
    d->Metadata({meta.typeName}, m);
    const std::string shortName = Short(m.typeName);
    const mq::tf::Schema schema = d->GetSchema();
    std::vector<std::string> notes;
    Notes(schema.attributes(), "", notes);
    Checks(schema.attributes(), {}, "data_source_schemas", m.typeName, true, checks);
    ok = Write(out / "data-sources" / (shortName + ".md.tmpl"),
               Page(subcategory("data_source", shortName), notes, false)) &&
         ok;
  }
  for (const auto& make : provider->EphemeralResources()) {
    auto e = make();
    mq::tf::MetadataResponse m;
    e->Metadata({meta.typeName}, m);
    const std::string shortName = Short(m.typeName);
    const mq::tf::Schema schema = e->GetSchema();
    std::vector<std::string> notes;
    Notes(schema.attributes(), "", notes);
    Checks(schema.attributes(), {}, "ephemeral_resource_schemas", m.typeName, false, checks);
    ok = Write(out / "ephemeral-resources" / (shortName + ".md.tmpl"),
               Page(subcategory("ephemeral_resource", shortName), notes, false, "", kEphemeralVersions)) &&
         ok;
  }
  if (!unsorted.empty()) {
    for (const auto& f : unsorted)
      std::fprintf(stderr, "mq_doc_templates: no src/provider/<family>/%s.cpp: its page has no subcategory\n",
                   f.c_str());
    return 1;
  }
  {
    std::ofstream f(argv[3], std::ios::binary);
    f << ChecksJSON(checks);
    ok = static_cast<bool>(f) && ok;
  }
  if (argc == 5) ok = WriteNewerTypePages(*provider, meta.typeName, argv[4], sourceDir) && ok;
  if (!ok) {
    std::fprintf(stderr, "mq_doc_templates: could not write under %s\n", out.c_str());
    return 1;
  }
  return 0;
}
