package main

import (
	"bytes"
	"context"
	"encoding/json"
	"errors"
	"fmt"
	"io"
	"net/http"
	"net/url"
	"strings"
	"time"
)

// Client talks to the panel's REST API: one http.Client for the provider,
// as a Go provider would have it.
type Client struct {
	BaseURL    string
	Token      string
	HTTPClient *http.Client
}

func NewClient(endpoint, token string) *Client {
	return &Client{
		BaseURL:    NormalizeEndpoint(endpoint),
		Token:      token,
		HTTPClient: &http.Client{Timeout: 60 * time.Second},
	}
}

func NormalizeEndpoint(endpoint string) string {
	e := strings.TrimRight(strings.TrimSpace(endpoint), "/")
	if !strings.Contains(e, "://") {
		e = "https://" + e
	}
	if !strings.HasSuffix(e, "/api/v1") {
		e += "/api/v1"
	}
	return e
}

// APIError is an answer with status 400 or above.
type APIError struct {
	StatusCode int
	Status     string
	Body       string
	Errors     map[string][]string
}

func (e *APIError) Error() string {
	head := fmt.Sprintf("Marquellon API error %d (%s)", e.StatusCode, e.Status)
	if len(e.Errors) > 0 {
		return fmt.Sprintf("%s: %v", head, e.Errors)
	}
	if e.Body == "" {
		return head
	}
	if len(e.Body) > 500 {
		return head + ": " + e.Body[:500] + "... (truncated)"
	}
	return head + ": " + e.Body
}

func (e *APIError) IsNotFound() bool { return e.StatusCode == http.StatusNotFound }

func isNotFound(err error) bool {
	var apiErr *APIError
	return errors.As(err, &apiErr) && apiErr.IsNotFound()
}

func (c *Client) DoRequest(ctx context.Context, method, path string, body any) ([]byte, error) {
	query := ""
	if i := strings.IndexByte(path, '?'); i >= 0 {
		path, query = path[:i], path[i:]
	}
	u, err := url.JoinPath(c.BaseURL, path)
	if err != nil {
		return nil, fmt.Errorf("building URL: %w", err)
	}
	var reader io.Reader
	if body != nil {
		data, err := json.Marshal(body)
		if err != nil {
			return nil, fmt.Errorf("marshaling request body: %w", err)
		}
		reader = bytes.NewReader(data)
	}
	req, err := http.NewRequestWithContext(ctx, method, u+query, reader)
	if err != nil {
		return nil, fmt.Errorf("creating request: %w", err)
	}
	req.Header.Set("Authorization", "Bearer "+c.Token)
	req.Header.Set("Accept", "application/json")
	if body != nil {
		req.Header.Set("Content-Type", "application/json")
	}
	resp, err := c.HTTPClient.Do(req)
	if err != nil {
		return nil, fmt.Errorf("executing request: %w", err)
	}
	defer resp.Body.Close()
	respBody, err := io.ReadAll(resp.Body)
	if err != nil {
		return nil, fmt.Errorf("reading response body: %w", err)
	}
	if resp.StatusCode >= 400 {
		apiErr := &APIError{StatusCode: resp.StatusCode, Status: resp.Status, Body: string(respBody)}
		var eb struct {
			Errors map[string][]string `json:"errors"`
		}
		if json.Unmarshal(respBody, &eb) == nil && len(eb.Errors) > 0 {
			apiErr.Errors = eb.Errors
		}
		return nil, apiErr
	}
	if resp.StatusCode == http.StatusNoContent {
		return nil, nil
	}
	return respBody, nil
}

func (c *Client) Get(ctx context.Context, path string) ([]byte, error) {
	return c.DoRequest(ctx, http.MethodGet, path, nil)
}

func (c *Client) Post(ctx context.Context, path string, body any) ([]byte, error) {
	return c.DoRequest(ctx, http.MethodPost, path, body)
}

func (c *Client) Put(ctx context.Context, path string, body any) ([]byte, error) {
	return c.DoRequest(ctx, http.MethodPut, path, body)
}

func (c *Client) Delete(ctx context.Context, path string) ([]byte, error) {
	return c.DoRequest(ctx, http.MethodDelete, path, nil)
}

type paginatedResponse struct {
	CurrentPage int32           `json:"current_page"`
	LastPage    int32           `json:"last_page"`
	Data        json.RawMessage `json:"data"`
}

// GetAllPages fetches every page of a collection and returns one
// {"data":[...]} document with the items of all pages in order.
func (c *Client) GetAllPages(ctx context.Context, path string) ([]byte, error) {
	first, err := c.Get(ctx, path)
	if err != nil {
		return nil, err
	}
	var page paginatedResponse
	if err := json.Unmarshal(first, &page); err != nil || page.LastPage <= 1 {
		return first, nil
	}
	var all []json.RawMessage
	if err := json.Unmarshal(page.Data, &all); err != nil {
		return nil, fmt.Errorf("parsing page 1 data: %w", err)
	}
	sep := "?"
	if strings.Contains(path, "?") {
		sep = "&"
	}
	for n := int32(2); n <= page.LastPage; n++ {
		body, err := c.Get(ctx, fmt.Sprintf("%s%spage=%d", path, sep, n))
		if err != nil {
			return nil, fmt.Errorf("fetching page %d: %w", n, err)
		}
		var next paginatedResponse
		if err := json.Unmarshal(body, &next); err != nil {
			return nil, fmt.Errorf("parsing page %d: %w", n, err)
		}
		var items []json.RawMessage
		if err := json.Unmarshal(next.Data, &items); err != nil {
			return nil, fmt.Errorf("parsing page %d data: %w", n, err)
		}
		if len(items) == 0 {
			break
		}
		all = append(all, items...)
	}
	merged, err := json.Marshal(all)
	if err != nil {
		return nil, fmt.Errorf("marshaling merged data: %w", err)
	}
	out, err := json.Marshal(map[string]json.RawMessage{"data": merged})
	if err != nil {
		return nil, fmt.Errorf("marshaling merged response: %w", err)
	}
	return out, nil
}

// API records.

type ServerCPU struct {
	Cores int64 `json:"cores"`
}

type ServerSettingsResources struct {
	Memory   int64 `json:"memory"`
	Storage  int64 `json:"storage"`
	Traffic  int64 `json:"traffic"`
	CPUCores int64 `json:"cpuCores"`
}

type ServerSettings struct {
	Resources *ServerSettingsResources `json:"resources"`
}

type ServerData struct {
	ID           int64           `json:"id"`
	UUID         string          `json:"uuid"`
	Name         string          `json:"name"`
	Hostname     string          `json:"hostname"`
	OwnerID      int64           `json:"ownerId"`
	HypervisorID int64           `json:"hypervisorId"`
	Suspended    bool            `json:"suspended"`
	CPU          *ServerCPU      `json:"cpu"`
	Settings     *ServerSettings `json:"settings"`
	Traffic      json.RawMessage `json:"traffic"`
}

type ServerResponse struct {
	Data ServerData `json:"data"`
}

type ServerListResponse struct {
	Data []ServerData `json:"data"`
}

type ServerCreateRequest struct {
	PackageID                 int64  `json:"packageId"`
	UserID                    int64  `json:"userId"`
	HypervisorID              int64  `json:"hypervisorId"`
	Ipv4                      *int64 `json:"ipv4,omitempty"`
	Storage                   *int64 `json:"storage,omitempty"`
	Memory                    *int64 `json:"memory,omitempty"`
	CPUCores                  *int64 `json:"cpuCores,omitempty"`
	Traffic                   *int64 `json:"traffic,omitempty"`
	NetworkSpeedInbound       *int64 `json:"networkSpeedInbound,omitempty"`
	NetworkSpeedOutbound      *int64 `json:"networkSpeedOutbound,omitempty"`
	StorageProfile            *int64 `json:"storageProfile,omitempty"`
	NetworkProfile            *int64 `json:"networkProfile,omitempty"`
	DryRun                    *bool  `json:"dryRun,omitempty"`
	AdditionalStorage1        *int64 `json:"additionalStorage1,omitempty"`
	AdditionalStorage1Profile *int64 `json:"additionalStorage1Profile,omitempty"`
	AdditionalStorage2        *int64 `json:"additionalStorage2,omitempty"`
	AdditionalStorage2Profile *int64 `json:"additionalStorage2Profile,omitempty"`
}

type ServerModifyNameRequest struct {
	Name string `json:"name"`
}

type ServerModifyCPURequest struct {
	CPUCores int64 `json:"cpuCores"`
}

type ServerModifyMemoryRequest struct {
	Memory int64 `json:"memory"`
}

type ServerModifyTrafficRequest struct {
	Traffic int64 `json:"traffic"`
}

type ServerModifyCPUThrottleRequest struct {
	Percentage int64 `json:"percentage"`
}

type ServerCustomXMLRequest struct {
	XML string `json:"xml"`
}
