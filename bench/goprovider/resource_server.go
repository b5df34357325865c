package main

import (
	"context"
	"encoding/json"
	"fmt"
	"strconv"

	"github.com/hashicorp/terraform-plugin-framework/path"
	"github.com/hashicorp/terraform-plugin-framework/resource"
	"github.com/hashicorp/terraform-plugin-framework/resource/schema"
	"github.com/hashicorp/terraform-plugin-framework/resource/schema/booldefault"
	"github.com/hashicorp/terraform-plugin-framework/resource/schema/int64default"
	"github.com/hashicorp/terraform-plugin-framework/resource/schema/int64planmodifier"
	"github.com/hashicorp/terraform-plugin-framework/resource/schema/planmodifier"
	"github.com/hashicorp/terraform-plugin-framework/resource/schema/stringplanmodifier"
	"github.com/hashicorp/terraform-plugin-framework/types"
)

var (
	_ resource.Resource                = &ServerResource{}
	_ resource.ResourceWithConfigure   = &ServerResource{}
	_ resource.ResourceWithImportState = &ServerResource{}
)

func NewServerResource() resource.Resource { return &ServerResource{} }

type ServerResource struct {
	client *Client
}

type ServerResourceModel struct {
	ID                        types.Int64  `tfsdk:"id"`
	UUID                      types.String `tfsdk:"uuid"`
	Hostname                  types.String `tfsdk:"hostname"`
	PackageID                 types.Int64  `tfsdk:"package_id"`
	UserID                    types.Int64  `tfsdk:"user_id"`
	HypervisorID              types.Int64  `tfsdk:"hypervisor_id"`
	Ipv4                      types.Int64  `tfsdk:"ipv4"`
	Storage                   types.Int64  `tfsdk:"storage"`
	Memory                    types.Int64  `tfsdk:"memory"`
	Cores                     types.Int64  `tfsdk:"cores"`
	Traffic                   types.Int64  `tfsdk:"traffic"`
	InboundNetworkSpeed       types.Int64  `tfsdk:"inbound_network_speed"`
	OutboundNetworkSpeed      types.Int64  `tfsdk:"outbound_network_speed"`
	StorageProfile            types.Int64  `tfsdk:"storage_profile"`
	NetworkProfile            types.Int64  `tfsdk:"network_profile"`
	DryRun                    types.Bool   `tfsdk:"dry_run"`
	AdditionalStorage1        types.Int64  `tfsdk:"additional_storage_1"`
	AdditionalStorage1Profile types.Int64  `tfsdk:"additional_storage_1_profile"`
	AdditionalStorage2        types.Int64  `tfsdk:"additional_storage_2"`
	AdditionalStorage2Profile types.Int64  `tfsdk:"additional_storage_2_profile"`
	Name                      types.String `tfsdk:"name"`
	CPUThrottle               types.Int64  `tfsdk:"cpu_throttle"`
	VNCEnabled                types.Bool   `tfsdk:"vnc_enabled"`
	Suspended                 types.Bool   `tfsdk:"suspended"`
	BackupPlanID              types.Int64  `tfsdk:"backup_plan_id"`
	CustomXML                 types.String `tfsdk:"custom_xml"`
	OwnerUserID               types.Int64  `tfsdk:"owner_user_id"`
}

func (r *ServerResource) Metadata(_ context.Context, req resource.MetadataRequest, resp *resource.MetadataResponse) {
	resp.TypeName = req.ProviderTypeName + "_server"
}

func optionalInt64(description string) schema.Int64Attribute {
	return schema.Int64Attribute{Description: description, Optional: true}
}

func (r *ServerResource) Schema(_ context.Context, _ resource.SchemaRequest, resp *resource.SchemaResponse) {
	resp.Schema = schema.Schema{
		Description: "Manages a Marquellon server.",
		Attributes: map[string]schema.Attribute{
			"id": schema.Int64Attribute{
				Description:   "The server ID.",
				Computed:      true,
				PlanModifiers: []planmodifier.Int64{int64planmodifier.UseStateForUnknown()},
			},
			"uuid": schema.StringAttribute{
				Description:   "The server UUID.",
				Computed:      true,
				PlanModifiers: []planmodifier.String{stringplanmodifier.UseStateForUnknown()},
			},
			"hostname": schema.StringAttribute{
				Description:   "The server hostname.",
				Computed:      true,
				PlanModifiers: []planmodifier.String{stringplanmodifier.UseStateForUnknown()},
			},
			"package_id":    schema.Int64Attribute{Description: "The package ID for the server.", Required: true},
			"user_id":       schema.Int64Attribute{Description: "The user ID who owns the server.", Required: true},
			"hypervisor_id": schema.Int64Attribute{Description: "The hypervisor ID where the server will be created.", Required: true},
			"ipv4": schema.Int64Attribute{
				Description: "Number of IPv4 addresses to assign. Defaults to 1.",
				Optional:    true,
				Computed:    true,
				Default:     int64default.StaticInt64(1),
			},
			"storage":                optionalInt64("Storage size override in GB."),
			"memory":                 optionalInt64("Memory size override in MB."),
			"cores":                  optionalInt64("Number of CPU cores override."),
			"traffic":                optionalInt64("Traffic limit override in GB."),
			"inbound_network_speed":  optionalInt64("Inbound network speed override in Mbps."),
			"outbound_network_speed": optionalInt64("Outbound network speed override in Mbps."),
			"storage_profile":        optionalInt64("Storage profile ID."),
			"network_profile":        optionalInt64("Network profile ID."),
			"dry_run": schema.BoolAttribute{
				Description: "If true, validates the request without creating the server.",
				Optional:    true,
				Computed:    true,
				Default:     booldefault.StaticBool(false),
			},
			"additional_storage_1":         optionalInt64("Additional storage 1 size in GB."),
			"additional_storage_1_profile": optionalInt64("Additional storage 1 profile ID."),
			"additional_storage_2":         optionalInt64("Additional storage 2 size in GB."),
			"additional_storage_2_profile": optionalInt64("Additional storage 2 profile ID."),
			"name": schema.StringAttribute{
				Description:   "The server display name.",
				Optional:      true,
				Computed:      true,
				PlanModifiers: []planmodifier.String{stringplanmodifier.UseStateForUnknown()},
			},
			"cpu_throttle":   optionalInt64("CPU throttle percentage (0-100)."),
			"vnc_enabled":    schema.BoolAttribute{Description: "Whether VNC is enabled on the server.", Optional: true},
			"suspended":      schema.BoolAttribute{Description: "Whether the server is suspended.", Optional: true},
			"backup_plan_id": optionalInt64("Backup plan ID. Set to 0 to remove the backup plan."),
			"custom_xml":     schema.StringAttribute{Description: "Custom XML configuration for the server.", Optional: true},
			"owner_user_id":  optionalInt64("The user ID to transfer ownership to."),
		},
	}
}

func (r *ServerResource) Configure(_ context.Context, req resource.ConfigureRequest, resp *resource.ConfigureResponse) {
	if req.ProviderData == nil {
		return
	}
	client, ok := req.ProviderData.(*Client)
	if !ok {
		resp.Diagnostics.AddError("Unexpected Resource Configure Type",
			fmt.Sprintf("Expected *Client, got: %T. Please report this issue to the provider developers.", req.ProviderData))
		return
	}
	r.client = client
}

func knownInt64(v types.Int64) *int64 {
	if v.IsNull() || v.IsUnknown() {
		return nil
	}
	n := v.ValueInt64()
	return &n
}

func serverPath(id int64, rest string) string {
	return "/servers/" + strconv.FormatInt(id, 10) + rest
}

// settingCall is one setting that a call changes, in the order Create and
// Update apply them.
type settingCall struct {
	needed  bool
	summary string
	call    func() error
	restore func(state *ServerResourceModel, prior *ServerResourceModel)
}

func (r *ServerResource) Create(ctx context.Context, req resource.CreateRequest, resp *resource.CreateResponse) {
	var plan ServerResourceModel
	resp.Diagnostics.Append(req.Plan.Get(ctx, &plan)...)
	if resp.Diagnostics.HasError() {
		return
	}
	body := ServerCreateRequest{
		PackageID:                 plan.PackageID.ValueInt64(),
		UserID:                    plan.UserID.ValueInt64(),
		HypervisorID:              plan.HypervisorID.ValueInt64(),
		Ipv4:                      knownInt64(plan.Ipv4),
		Storage:                   knownInt64(plan.Storage),
		Memory:                    knownInt64(plan.Memory),
		CPUCores:                  knownInt64(plan.Cores),
		Traffic:                   knownInt64(plan.Traffic),
		NetworkSpeedInbound:       knownInt64(plan.InboundNetworkSpeed),
		NetworkSpeedOutbound:      knownInt64(plan.OutboundNetworkSpeed),
		StorageProfile:            knownInt64(plan.StorageProfile),
		NetworkProfile:            knownInt64(plan.NetworkProfile),
		AdditionalStorage1:        knownInt64(plan.AdditionalStorage1),
		AdditionalStorage1Profile: knownInt64(plan.AdditionalStorage1Profile),
		AdditionalStorage2:        knownInt64(plan.AdditionalStorage2),
		AdditionalStorage2Profile: knownInt64(plan.AdditionalStorage2Profile),
	}
	if !plan.DryRun.IsNull() && !plan.DryRun.IsUnknown() {
		dry := plan.DryRun.ValueBool()
		body.DryRun = &dry
	}
	created, err := r.client.Post(ctx, "/servers", body)
	if err != nil {
		resp.Diagnostics.AddError("Error Creating Server", err.Error())
		return
	}
	var server ServerResponse
	if err := json.Unmarshal(created, &server); err != nil {
		resp.Diagnostics.AddError("Error Parsing Server Response", err.Error())
		return
	}
	data := server.Data
	id := data.ID
	plan.ID = types.Int64Value(id)
	plan.UUID = types.StringValue(data.UUID)
	plan.Hostname = types.StringValue(data.Hostname)
	nameConfigured := !plan.Name.IsNull() && !plan.Name.IsUnknown()
	if !nameConfigured {
		plan.Name = types.StringValue(data.Name)
	}

	calls := []settingCall{
		{nameConfigured && plan.Name.ValueString() != data.Name, "Error Setting Server Name", func() error {
			_, err := r.client.Put(ctx, serverPath(id, "/modify/name"), ServerModifyNameRequest{Name: plan.Name.ValueString()})
			return err
		}, nil},
		{!plan.CPUThrottle.IsNull() && !plan.CPUThrottle.IsUnknown(), "Error Setting CPU Throttle", func() error {
			_, err := r.client.Put(ctx, serverPath(id, "/modify/cpuThrottle"),
				ServerModifyCPUThrottleRequest{Percentage: plan.CPUThrottle.ValueInt64()})
			return err
		}, nil},
		{plan.VNCEnabled.ValueBool(), "Error Enabling VNC", func() error {
			_, err := r.client.Post(ctx, serverPath(id, "/vnc"), nil)
			return err
		}, nil},
		{plan.Suspended.ValueBool(), "Error Suspending Server", func() error {
			_, err := r.client.Post(ctx, serverPath(id, "/suspend"), nil)
			return err
		}, nil},
		{!plan.BackupPlanID.IsNull() && !plan.BackupPlanID.IsUnknown(), "Error Setting Backup Plan", func() error {
			_, err := r.client.Put(ctx, serverPath(id, "/backups/plan/"+strconv.FormatInt(plan.BackupPlanID.ValueInt64(), 10)), nil)
			return err
		}, nil},
		{!plan.CustomXML.IsNull() && !plan.CustomXML.IsUnknown(), "Error Setting Custom XML", func() error {
			_, err := r.client.Post(ctx, serverPath(id, "/customXML"), ServerCustomXMLRequest{XML: plan.CustomXML.ValueString()})
			return err
		}, nil},
		{!plan.OwnerUserID.IsNull() && !plan.OwnerUserID.IsUnknown() && plan.OwnerUserID.ValueInt64() != plan.UserID.ValueInt64(),
			"Error Changing Server Owner", func() error {
				_, err := r.client.Put(ctx, serverPath(id, "/owner/"+strconv.FormatInt(plan.OwnerUserID.ValueInt64(), 10)), nil)
				return err
			}, nil},
	}
	for _, c := range calls {
		if !c.needed {
			continue
		}
		if err := c.call(); err != nil {
			resp.Diagnostics.AddError(c.summary, err.Error())
			// The server exists: keep it in state so that it is tainted, not lost.
			resp.Diagnostics.Append(resp.State.Set(ctx, &plan)...)
			return
		}
	}
	resp.Diagnostics.Append(resp.State.Set(ctx, &plan)...)
}

func (r *ServerResource) Read(ctx context.Context, req resource.ReadRequest, resp *resource.ReadResponse) {
	var state ServerResourceModel
	resp.Diagnostics.Append(req.State.Get(ctx, &state)...)
	if resp.Diagnostics.HasError() {
		return
	}
	body, err := r.client.Get(ctx, serverPath(state.ID.ValueInt64(), ""))
	if err != nil {
		if isNotFound(err) {
			resp.State.RemoveResource(ctx)
			return
		}
		resp.Diagnostics.AddError("Error Reading Server", err.Error())
		return
	}
	var server ServerResponse
	if err := json.Unmarshal(body, &server); err != nil {
		resp.Diagnostics.AddError("Error Parsing Server Response", err.Error())
		return
	}
	data := server.Data
	state.ID = types.Int64Value(data.ID)
	state.UUID = types.StringValue(data.UUID)
	state.Name = types.StringValue(data.Name)
	state.Hostname = types.StringValue(data.Hostname)
	state.HypervisorID = types.Int64Value(data.HypervisorID)
	if data.Settings != nil && data.Settings.Resources != nil {
		res := data.Settings.Resources
		if !state.Storage.IsNull() {
			state.Storage = types.Int64Value(res.Storage)
		}
		if !state.Memory.IsNull() {
			state.Memory = types.Int64Value(res.Memory)
		}
		if !state.Traffic.IsNull() {
			state.Traffic = types.Int64Value(res.Traffic)
		}
	}
	if data.CPU != nil && !state.Cores.IsNull() {
		state.Cores = types.Int64Value(data.CPU.Cores)
	}
	if !state.Suspended.IsNull() {
		state.Suspended = types.BoolValue(data.Suspended)
	}
	resp.Diagnostics.Append(resp.State.Set(ctx, &state)...)
}

func (r *ServerResource) Update(ctx context.Context, req resource.UpdateRequest, resp *resource.UpdateResponse) {
	var plan, prior ServerResourceModel
	resp.Diagnostics.Append(req.Plan.Get(ctx, &plan)...)
	resp.Diagnostics.Append(req.State.Get(ctx, &prior)...)
	if resp.Diagnostics.HasError() {
		return
	}
	plan.ID = prior.ID
	plan.UUID = prior.UUID
	plan.Hostname = prior.Hostname
	id := prior.ID.ValueInt64()
	suspend := plan.Suspended.ValueBool()
	suspendSummary, suspendPath := "Error Unsuspending Server", "/unsuspend"
	if suspend {
		suspendSummary, suspendPath = "Error Suspending Server", "/suspend"
	}
	put := func(p string, body any) func() error {
		return func() error { _, err := r.client.Put(ctx, serverPath(id, p), body); return err }
	}
	post := func(p string, body any) func() error {
		return func() error { _, err := r.client.Post(ctx, serverPath(id, p), body); return err }
	}
	backupPlan := int64(0)
	if !plan.BackupPlanID.IsNull() {
		backupPlan = plan.BackupPlanID.ValueInt64()
	}

	calls := []settingCall{
		{!plan.Name.Equal(prior.Name), "Error Modifying Server Name",
			put("/modify/name", ServerModifyNameRequest{Name: plan.Name.ValueString()}),
			func(s, p *ServerResourceModel) { s.Name = p.Name }},
		{!plan.Cores.Equal(prior.Cores) && !plan.Cores.IsNull(), "Error Modifying Server CPU Cores",
			put("/modify/cpuCores", ServerModifyCPURequest{CPUCores: plan.Cores.ValueInt64()}),
			func(s, p *ServerResourceModel) { s.Cores = p.Cores }},
		{!plan.Memory.Equal(prior.Memory) && !plan.Memory.IsNull(), "Error Modifying Server Memory",
			put("/modify/memory", ServerModifyMemoryRequest{Memory: plan.Memory.ValueInt64()}),
			func(s, p *ServerResourceModel) { s.Memory = p.Memory }},
		{!plan.Traffic.Equal(prior.Traffic) && !plan.Traffic.IsNull(), "Error Modifying Server Traffic",
			put("/modify/traffic", ServerModifyTrafficRequest{Traffic: plan.Traffic.ValueInt64()}),
			func(s, p *ServerResourceModel) { s.Traffic = p.Traffic }},
		{!plan.CPUThrottle.Equal(prior.CPUThrottle) && !plan.CPUThrottle.IsNull(), "Error Modifying CPU Throttle",
			put("/modify/cpuThrottle", ServerModifyCPUThrottleRequest{Percentage: plan.CPUThrottle.ValueInt64()}),
			func(s, p *ServerResourceModel) { s.CPUThrottle = p.CPUThrottle }},
		{!plan.VNCEnabled.Equal(prior.VNCEnabled) && !plan.VNCEnabled.IsNull(), "Error Toggling VNC",
			post("/vnc", nil),
			func(s, p *ServerResourceModel) { s.VNCEnabled = p.VNCEnabled }},
		{!plan.Suspended.Equal(prior.Suspended) && !plan.Suspended.IsNull(), suspendSummary,
			post(suspendPath, nil),
			func(s, p *ServerResourceModel) { s.Suspended = p.Suspended }},
		{!plan.BackupPlanID.Equal(prior.BackupPlanID), "Error Modifying Backup Plan",
			put("/backups/plan/"+strconv.FormatInt(backupPlan, 10), nil),
			func(s, p *ServerResourceModel) { s.BackupPlanID = p.BackupPlanID }},
		{!plan.CustomXML.Equal(prior.CustomXML) && !plan.CustomXML.IsNull(), "Error Setting Custom XML",
			post("/customXML", ServerCustomXMLRequest{XML: plan.CustomXML.ValueString()}),
			func(s, p *ServerResourceModel) { s.CustomXML = p.CustomXML }},
		{!plan.OwnerUserID.Equal(prior.OwnerUserID) && !plan.OwnerUserID.IsNull(), "Error Changing Server Owner",
			put("/owner/"+strconv.FormatInt(plan.OwnerUserID.ValueInt64(), 10), nil),
			func(s, p *ServerResourceModel) { s.OwnerUserID = p.OwnerUserID }},
		{!plan.PackageID.Equal(prior.PackageID), "Error Changing Server Package",
			put("/package/"+strconv.FormatInt(plan.PackageID.ValueInt64(), 10), nil),
			func(s, p *ServerResourceModel) { s.PackageID = p.PackageID }},
	}
	for i, c := range calls {
		if !c.needed {
			continue
		}
		if err := c.call(); err != nil {
			resp.Diagnostics.AddError(c.summary, err.Error())
			// Settings from the failed one on keep their prior values.
			partial := plan
			for _, rest := range calls[i:] {
				if rest.needed {
					rest.restore(&partial, &prior)
				}
			}
			resp.Diagnostics.Append(resp.State.Set(ctx, &partial)...)
			return
		}
	}
	resp.Diagnostics.Append(resp.State.Set(ctx, &plan)...)
}

func (r *ServerResource) Delete(ctx context.Context, req resource.DeleteRequest, resp *resource.DeleteResponse) {
	var state ServerResourceModel
	resp.Diagnostics.Append(req.State.Get(ctx, &state)...)
	if resp.Diagnostics.HasError() {
		return
	}
	if _, err := r.client.Delete(ctx, serverPath(state.ID.ValueInt64(), "?delay=0")); err != nil && !isNotFound(err) {
		resp.Diagnostics.AddError("Error Deleting Server", err.Error())
	}
}

func (r *ServerResource) ImportState(ctx context.Context, req resource.ImportStateRequest, resp *resource.ImportStateResponse) {
	id, err := strconv.ParseInt(req.ID, 10, 64)
	if err != nil {
		resp.Diagnostics.AddError("Invalid Import ID",
			fmt.Sprintf("Could not parse server ID %q as an integer: %s", req.ID, err))
		return
	}
	resp.Diagnostics.Append(resp.State.SetAttribute(ctx, path.Root("id"), id)...)
}
