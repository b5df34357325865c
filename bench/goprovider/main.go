// The Go twin of terraform-provider-marquellon's marquellon_server resource
// and marquellon_servers data source, written with terraform-plugin-framework,
// net/http and encoding/json the way a Go provider would be. scripts/bench
// runs it beside ours against the same fake panel: same schema, same calls,
// same bodies and paging.
package main

import (
	"context"
	"log"
	"os"

	"github.com/hashicorp/terraform-plugin-framework/datasource"
	"github.com/hashicorp/terraform-plugin-framework/provider"
	"github.com/hashicorp/terraform-plugin-framework/provider/schema"
	"github.com/hashicorp/terraform-plugin-framework/providerserver"
	"github.com/hashicorp/terraform-plugin-framework/resource"
	"github.com/hashicorp/terraform-plugin-framework/types"
)

type marquellonProvider struct{}

type marquellonProviderModel struct {
	Endpoint types.String `tfsdk:"endpoint"`
	APIToken types.String `tfsdk:"api_token"`
}

func (p *marquellonProvider) Metadata(_ context.Context, _ provider.MetadataRequest, resp *provider.MetadataResponse) {
	resp.TypeName = "marquellon"
	resp.Version = "bench"
}

func (p *marquellonProvider) Schema(_ context.Context, _ provider.SchemaRequest, resp *provider.SchemaResponse) {
	resp.Schema = schema.Schema{
		Description: "The Marquellon provider allows managing Marquellon virtualization platform resources.",
		Attributes: map[string]schema.Attribute{
			"endpoint": schema.StringAttribute{
				Description: "The Marquellon API endpoint. Can be a host name (`panel.example.com`) or a full URL " +
					"(`https://panel.example.com/api/v1`). Can also be set with the `MARQUELLON_ENDPOINT` " +
					"environment variable.",
				Optional: true,
			},
			"api_token": schema.StringAttribute{
				Description: "The API token for authentication. Can also be set with the `MARQUELLON_API_TOKEN` " +
					"environment variable.",
				Optional:  true,
				Sensitive: true,
			},
		},
	}
}

func (p *marquellonProvider) Configure(ctx context.Context, req provider.ConfigureRequest, resp *provider.ConfigureResponse) {
	var config marquellonProviderModel
	resp.Diagnostics.Append(req.Config.Get(ctx, &config)...)
	if resp.Diagnostics.HasError() {
		return
	}
	endpoint := os.Getenv("MARQUELLON_ENDPOINT")
	token := os.Getenv("MARQUELLON_API_TOKEN")
	if !config.Endpoint.IsNull() && config.Endpoint.ValueString() != "" {
		endpoint = config.Endpoint.ValueString()
	}
	if !config.APIToken.IsNull() && config.APIToken.ValueString() != "" {
		token = config.APIToken.ValueString()
	}
	if endpoint == "" {
		resp.Diagnostics.AddError("Missing Endpoint Configuration",
			"The Marquellon endpoint was not found in the MARQUELLON_ENDPOINT environment "+
				"variable or provider configuration block endpoint attribute.")
	}
	if token == "" {
		resp.Diagnostics.AddError("Missing API Token Configuration",
			"The API token was not found in the MARQUELLON_API_TOKEN environment variable or "+
				"provider configuration block api_token attribute.")
	}
	if resp.Diagnostics.HasError() {
		return
	}
	client := NewClient(endpoint, token)
	resp.DataSourceData = client
	resp.ResourceData = client
}

func (p *marquellonProvider) Resources(context.Context) []func() resource.Resource {
	return []func() resource.Resource{NewServerResource}
}

func (p *marquellonProvider) DataSources(context.Context) []func() datasource.DataSource {
	return []func() datasource.DataSource{NewServersDataSource}
}

func main() {
	err := providerserver.Serve(context.Background(), func() provider.Provider { return &marquellonProvider{} },
		providerserver.ServeOpts{Address: "registry.terraform.io/bench/marquellon"})
	if err != nil {
		log.Fatal(err)
	}
}
