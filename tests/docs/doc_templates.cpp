// Writes the page templates that tfplugindocs renders docs/ with, one per
// resource, data source and ephemeral resource, plus the index page.
//
// The schema JSON the CLI prints carries modes, types, descriptions and
// sensitivity, but not the planning behaviours (forces replacement, static
// defaults). Those live only in the provider's own schema, so they are read
// from it here and written into each page, which keeps the docs from drifting
// away from what the provider actually plans.
//
//   mq_doc_templates OUTDIR
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/resource.h"
#include "framework/schema.h"
#include "provider/common.h"
#include "provider/provider.h"

namespace {

namespace fs = std::filesystem;
using mq::tf::Attr;

// Walks the attributes depth first and appends one Markdown bullet per planning behaviour, so an
// attribute may give several lines or none. Nested attributes follow their parent under a dotted
// name: `size` inside `disk` is listed as `disk.size`. `planning` is null for types that bring no
// wording of their own.
void Notes(const std::vector<Attr>& attrs, const std::string& prefix, std::vector<std::string>& out,
           const mq::provider::DocumentedPlanning* planning = nullptr) {
  for (const Attr& a : attrs) {
    const std::string name = prefix + a.name;
    if (a.requiresReplace) {
      // The resource's own note wins; the general sentence stands in when it has none. The same
      // note serves every attribute that forces replacement, at any depth.
      out.push_back("- `" + name + "`: changing it forces replacement: " +
                    (planning ? planning->ReplacementNote() : "the resource is destroyed and created anew."));
    }
    // Tests whether a default exists, not what it is, so a default of false or 0 is listed too.
    if (a.defaultValue) {
      out.push_back("- `" + name + "`: defaults to `" + a.defaultValue->debugString() +
                    "` when the configuration leaves it out.");
    }
    if (a.notEmpty) {
      out.push_back("- `" + name + "`: must not be empty; an empty text is refused before any request is sent.");
    }
    // Passes the full name on as the new prefix. The recursion ends at attributes whose nested
    // list is empty.
    Notes(a.nested, name + ".", out, planning);
  }
}

// The identity section of an importable type: its attributes and an import
// block that names the object by them.
std::string IdentitySection(const std::string& typeName, const mq::tf::IdentitySchema& identity) {
  // Opens with a blank line of its own because Page() appends this text directly behind the import
  // code block, with no line break between them.
  std::string t =
      "\n\n### Import by identity\n\n"
      "With OpenTofu 1.12 or Terraform 1.12 and newer, an `import` block can name the object by its\n"
      "identity instead of the identifier; `plan -generate-config-out=FILE` then writes its configuration.\n\n"
      "```terraform\nimport {\n  to = " +
      typeName + ".example\n  identity = {\n";
  for (const auto& a : identity.attributes()) {
    // Writes a placeholder that fits the type: a string attribute `name` gives `name = "..."`, and
    // any other kind gives `1`, as in `id = 1`.
    t += "    " + a.name + " = " + (a.type.kind() == mq::tf::TypeKind::String ? "\"...\"" : "1") + "\n";
  }
  t += "  }\n}\n```\n\nIdentity attributes (all required for import):\n\n";
  for (const auto& a : identity.attributes()) {
    // Uses the same test as the placeholder above, so the example and the list agree on the type.
    t += "- `" + a.name + "` (" + (a.type.kind() == mq::tf::TypeKind::String ? "String" : "Number") + ") " +
         a.description + "\n";
  }
  return t;
}

std::string Page(const std::vector<std::string>& notes, bool importable, const std::string& identity = "") {
  // The parts in double braces are template actions that tfplugindocs fills in later; here they
  // are plain text. The front matter indents each description line by two spaces, as a YAML block
  // text needs. The dash in `{{-` removes the white space before it, so a page without an example
  // gets no stray blank lines.
  std::string t =
      "---\n"
      "page_title: \"{{.Name}} {{.Type}} - {{.RenderedProviderName}}\"\n"
      "subcategory: \"\"\n"
      "description: |-\n"
      "{{ .Description | plainmarkdown | trimspace | prefixlines \"  \" }}\n"
      "---\n\n"
      "# {{.Name}} ({{.Type}})\n\n"
      "{{ .Description | trimspace }}\n"
      "{{- if .HasExample }}\n\n"
      "## Example\n\n"
      "{{ tffile .ExampleFile }}\n"
      "{{- end }}\n\n"
      "{{ .SchemaMarkdown | trimspace }}\n";
  // Without notes the heading is left out as well, so no empty section appears.
  if (!notes.empty()) {
    t += "\n## Planning\n\n";
    for (const auto& n : notes) t += n + "\n";
  }
  // Two conditions apply: `importable` is decided now, from the provider's code, while
  // `.HasImport` is decided at rendering, by whether an import example exists. The identity text
  // sits inside both, so it shows only together with the import section.
  if (importable) {
    t += "{{- if .HasImport }}\n\n"
         "## Import\n\n"
         "An existing object is adopted with `tofu import` (or `terraform import`) and the identifier\n"
         "below; the next refresh fills in the other attributes.\n\n"
         "{{ codefile \"shell\" .ImportFile }}" +
         identity + "\n{{- end }}\n";
  }
  return t;
}

// The index page, whose prose is fixed. Unlike the planning notes, nothing here is read from the
// provider, so a change to its environment variables, retry rules or logging has to be carried
// over by hand. Only the template actions, such as the schema at the end, are filled in at
// rendering.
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
    "The provider writes its log lines into the CLI's log, at the level of `TF_LOG_PROVIDER_MARQUELLON`,\n"
    "`TF_LOG_PROVIDER` or `TF_LOG` (the first that is set); with none set it writes nothing. `DEBUG`\n"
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

// Creates the missing directories and replaces an existing file. Binary mode keeps the line breaks
// as they are on every platform. A file that cannot be opened leaves the stream in a failed state,
// which gives false.
bool Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream f(path, std::ios::binary);
  f << text;
  return static_cast<bool>(f);
}

// "marquellon_server_ipv4" -> "server_ipv4"
std::string Short(const std::string& typeName) {
  const std::string prefix = "marquellon_";
  // rfind() with position 0 can match only at the start, so this is a prefix test. A name without
  // the prefix is returned unchanged.
  return typeName.rfind(prefix, 0) == 0 ? typeName.substr(prefix.size()) : typeName;
}

}  // namespace

// Exits with 2 on wrong usage, 1 when a page could not be written and 0 otherwise.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
    return 2;
  }
  const fs::path out = argv[1];
  // New() returns a factory, which is called at once.
  auto provider = mq::provider::New("docs")();
  mq::tf::ProviderMetadataResponse meta;
  // Has to run before the loops: each type receives the provider's type name from `meta` to report
  // its own full name, which then decides the page's file name.
  provider->Metadata(meta);
  bool ok = Write(out / "index.md.tmpl", kIndex);

  for (const auto& make : provider->Resources()) {
    auto r = make();
    mq::tf::MetadataResponse m;
    r->Metadata({meta.typeName}, m);
    std::vector<std::string> notes;
    // Optional abilities are found by casting to their interfaces; a null result means the
    // resource lacks that one, and its part of the page is left out or worded generally.
    const auto* planning = dynamic_cast<const mq::provider::DocumentedPlanning*>(r.get());
    Notes(r->GetSchema().attributes(), "", notes, planning);
    // Comes after the attribute notes, and gives the page a planning section even when no
    // attribute has a note.
    if (planning) notes.push_back("- Destroy: " + planning->DestroyNote());
    const bool importable = dynamic_cast<mq::tf::ResourceWithImportState*>(r.get()) != nullptr;
    std::string identity;
    if (auto* withIdentity = dynamic_cast<mq::tf::ResourceWithIdentity*>(r.get())) {
      identity = IdentitySection(m.typeName, withIdentity->GetIdentitySchema());
    }
    // Write() stands left of `&& ok` so that it runs even after an earlier failure. The remaining
    // pages are still written, and `ok` stays false once it has become false.
    ok = Write(out / "resources" / (Short(m.typeName) + ".md.tmpl"), Page(notes, importable, identity)) && ok;
  }
  for (const auto& make : provider->DataSources()) {
    auto d = make();
    mq::tf::MetadataResponse m;
    d->Metadata({meta.typeName}, m);
    std::vector<std::string> notes;
    // Data sources pass no planning object and, below, are never importable, so their pages hold
    // at most defaults, non-empty rules and the general replacement sentence.
    Notes(d->GetSchema().attributes(), "", notes);
    ok = Write(out / "data-sources" / (Short(m.typeName) + ".md.tmpl"), Page(notes, false)) && ok;
  }
  for (const auto& make : provider->EphemeralResources()) {
    auto e = make();
    mq::tf::MetadataResponse m;
    e->Metadata({meta.typeName}, m);
    std::vector<std::string> notes;
    // Handled like data sources; only the output directory differs.
    Notes(e->GetSchema().attributes(), "", notes);
    ok = Write(out / "ephemeral-resources" / (Short(m.typeName) + ".md.tmpl"), Page(notes, false)) && ok;
  }
  if (!ok) {
    std::fprintf(stderr, "mq_doc_templates: could not write under %s\n", out.c_str());
    return 1;
  }
  return 0;
}
