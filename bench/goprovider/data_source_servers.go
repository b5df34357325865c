package main

import (
	"context"
	"encoding/json"
	"fmt"

	"github.com/hashicorp/terraform-plugin-framework/datasource"
	"github.com/hashicorp/terraform-plugin-framework/datasource/schema"
	"github.com/hashicorp/terraform-plugin-framework/types"
)

var (
	_ datasource.DataSource              = &ServersDataSource{}
	_ datasource.DataSourceWithConfigure = &ServersDataSource{}
)

func NewServersDataSource() datasource.DataSource { return &ServersDataSource{} }

type ServersDataSource struct {
	client *Client
}

type ServersDataSourceModel struct {
	Results types.Int64       `tfsdk:"results"`
	Servers []ServerItemModel `tfsdk:"servers"`
}

type ServerItemModel struct {
	ID           types.Int64  `tfsdk:"id"`
	UUID         types.String `tfsdk:"uuid"`
	Name         types.String `tfsdk:"name"`
	Hostname     types.String `tfsdk:"hostname"`
	OwnerID      types.Int64  `tfsdk:"owner_id"`
	HypervisorID types.Int64  `tfsdk:"hypervisor_id"`
	Suspended    types.Bool   `tfsdk:"suspended"`
}

func (d *ServersDataSource) Metadata(_ context.Context, req datasource.MetadataRequest, resp *datasource.MetadataResponse) {
	resp.TypeName = req.ProviderTypeName + "_servers"
}

func (d *ServersDataSource) Schema(_ context.Context, _ datasource.SchemaRequest, resp *datasource.SchemaResponse) {
	resp.Schema = schema.Schema{
		Description: "Use this data source to list all Marquellon servers.",
		Attributes: map[string]schema.Attribute{
			"results": schema.Int64Attribute{
				Description: "Maximum number of results to return. Defaults to 300.",
				Optional:    true,
			},
			"servers": schema.ListNestedAttribute{
				Description: "The list of servers.",
				Computed:    true,
				NestedObject: schema.NestedAttributeObject{
					Attributes: map[string]schema.Attribute{
						"id":            schema.Int64Attribute{Description: "The server ID.", Computed: true},
						"uuid":          schema.StringAttribute{Description: "The server UUID.", Computed: true},
						"name":          schema.StringAttribute{Description: "The server display name.", Computed: true},
						"hostname":      schema.StringAttribute{Description: "The server hostname.", Computed: true},
						"owner_id":      schema.Int64Attribute{Description: "The owner (user) ID who owns the server.", Computed: true},
						"hypervisor_id": schema.Int64Attribute{Description: "The hypervisor ID where the server is hosted.", Computed: true},
						"suspended":     schema.BoolAttribute{Description: "Whether the server is suspended.", Computed: true},
					},
				},
			},
		},
	}
}

func (d *ServersDataSource) Configure(_ context.Context, req datasource.ConfigureRequest, resp *datasource.ConfigureResponse) {
	if req.ProviderData == nil {
		return
	}
	client, ok := req.ProviderData.(*Client)
	if !ok {
		resp.Diagnostics.AddError("Unexpected Data Source Configure Type",
			fmt.Sprintf("Expected *Client, got: %T. Please report this issue to the provider developers.", req.ProviderData))
		return
	}
	d.client = client
}

func (d *ServersDataSource) Read(ctx context.Context, req datasource.ReadRequest, resp *datasource.ReadResponse) {
	var m ServersDataSourceModel
	resp.Diagnostics.Append(req.Config.Get(ctx, &m)...)
	if resp.Diagnostics.HasError() {
		return
	}
	results := int64(300)
	if !m.Results.IsNull() && !m.Results.IsUnknown() {
		results = m.Results.ValueInt64()
	}
	body, err := d.client.GetAllPages(ctx, fmt.Sprintf("/servers?results=%d", results))
	if err != nil {
		resp.Diagnostics.AddError("Error Reading Servers", err.Error())
		return
	}
	var list ServerListResponse
	if err := json.Unmarshal(body, &list); err != nil {
		resp.Diagnostics.AddError("Error Parsing Servers Response", err.Error())
		return
	}
	m.Servers = make([]ServerItemModel, 0, len(list.Data))
	for _, s := range list.Data {
		m.Servers = append(m.Servers, ServerItemModel{
			ID:           types.Int64Value(s.ID),
			UUID:         types.StringValue(s.UUID),
			Name:         types.StringValue(s.Name),
			Hostname:     types.StringValue(s.Hostname),
			OwnerID:      types.Int64Value(s.OwnerID),
			HypervisorID: types.Int64Value(s.HypervisorID),
			Suspended:    types.BoolValue(s.Suspended),
		})
	}
	resp.Diagnostics.Append(resp.State.Set(ctx, &m)...)
}
