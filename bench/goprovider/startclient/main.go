// mq-bench-start: starts a provider the way the CLI does, with Go's os/exec
// and a grpc-go client, and measures what the CLI waits for.
//
//	mq-bench-start RUNS BINARY [CLIENT_CERT_PEM_FILE CLIENT_KEY_PEM_FILE]
//
// prints the median milliseconds from exec to the complete handshake line,
// then from exec to the answer of the first RPC (GetMetadata over a new
// connection to the handshake's address). With a client certificate the
// provider must make its own for AutoMTLS, and the call goes over mutual
// TLS. The client is the CLI's own kind, so nothing of the measuring side's
// start is counted: the C++ client started about twenty threads of its own
// for every new channel after the previous one had gone idle.
package main

import (
	"bufio"
	"context"
	"crypto/tls"
	"crypto/x509"
	"encoding/base64"
	"fmt"
	"io"
	"net"
	"os"
	"os/exec"
	"sort"
	"strconv"
	"strings"
	"time"

	"google.golang.org/grpc"
	"google.golang.org/grpc/credentials"
	"google.golang.org/grpc/credentials/insecure"
	"google.golang.org/grpc/encoding"
)

const cookie = "TF_PLUGIN_MAGIC_COOKIE=d602bf8f470bc67ca7faa0386276bbdd4330efaf76d1a219cb4d6991ca9872b2"

// rawCodec sends and keeps message bytes as they are: the request of
// GetMetadata is empty, and the answer's content is not looked at.
type rawCodec struct{}

func (rawCodec) Marshal(v any) ([]byte, error) { return *(v.(*[]byte)), nil }
func (rawCodec) Unmarshal(data []byte, v any) error {
	*(v.(*[]byte)) = append([]byte(nil), data...)
	return nil
}
func (rawCodec) Name() string { return "proto" }

var _ encoding.Codec = rawCodec{}

func die(format string, args ...any) {
	fmt.Fprintf(os.Stderr, "mq-bench-start: "+format+"\n", args...)
	os.Exit(1)
}

type started struct {
	cmd    *exec.Cmd
	line   string
	t0     time.Time
	toLine time.Duration
}

func start(binary, clientCert string) started {
	var env []string
	for _, v := range os.Environ() {
		if strings.HasPrefix(v, "PLUGIN_") || strings.HasPrefix(v, "TF_PLUGIN_") {
			continue
		}
		env = append(env, v)
	}
	env = append(env, cookie, "PLUGIN_PROTOCOL_VERSIONS=6", "PLUGIN_MIN_PORT=10000", "PLUGIN_MAX_PORT=25000")
	if clientCert != "" {
		env = append(env, "PLUGIN_CLIENT_CERT="+clientCert)
	}
	cmd := exec.Command(binary)
	cmd.Env = env
	stdout, err := cmd.StdoutPipe()
	if err != nil {
		die("%v", err)
	}
	stderr, err := cmd.StderrPipe()
	if err != nil {
		die("%v", err)
	}
	s := started{cmd: cmd, t0: time.Now()}
	if err := cmd.Start(); err != nil {
		die("starting %s: %v", binary, err)
	}
	// Both outputs are read to the end, as the CLI reads them.
	go io.Copy(io.Discard, stderr)
	r := bufio.NewReader(stdout)
	line, err := r.ReadString('\n')
	if err != nil {
		die("no handshake line from %s: %v", binary, err)
	}
	s.toLine = time.Since(s.t0)
	s.line = strings.TrimRight(line, "\r\n")
	go io.Copy(io.Discard, r)
	return s
}

func (s started) stop() {
	_ = s.cmd.Process.Kill()
	_ = s.cmd.Wait()
}

// firstCall dials the handshake's address and waits for GetMetadata's answer.
func firstCall(line string, cert *tls.Certificate) {
	// CORE|APP|NETWORK|ADDRESS|PROTOCOL[|CERT]
	parts := strings.Split(line, "|")
	if len(parts) < 5 || parts[4] != "grpc" {
		die("unexpected handshake %q", line)
	}
	network, address := parts[2], parts[3]
	creds := insecure.NewCredentials()
	if cert != nil {
		if len(parts) < 6 || parts[5] == "" {
			die("no server certificate in the handshake %q", line)
		}
		der, err := base64.RawStdEncoding.DecodeString(parts[5])
		if err != nil {
			die("server certificate: %v", err)
		}
		server, err := x509.ParseCertificate(der)
		if err != nil {
			die("server certificate: %v", err)
		}
		pool := x509.NewCertPool()
		pool.AddCert(server)
		// Both twins' certificates are made out to localhost, as the CLI expects.
		creds = credentials.NewTLS(&tls.Config{
			Certificates: []tls.Certificate{*cert},
			RootCAs:      pool,
			ServerName:   "localhost",
			MinVersion:   tls.VersionTLS12,
		})
	}
	conn, err := grpc.NewClient("passthrough:///"+address,
		grpc.WithTransportCredentials(creds),
		grpc.WithContextDialer(func(ctx context.Context, addr string) (net.Conn, error) {
			var d net.Dialer
			return d.DialContext(ctx, network, addr)
		}))
	if err != nil {
		die("dial %s %s: %v", network, address, err)
	}
	defer conn.Close()
	ctx, cancel := context.WithTimeout(context.Background(), 30*time.Second)
	defer cancel()
	req, resp := []byte{}, []byte{}
	if err := conn.Invoke(ctx, "/tfplugin6.Provider/GetMetadata", &req, &resp, grpc.ForceCodec(rawCodec{})); err != nil {
		die("GetMetadata: %v", err)
	}
}

func median(v []float64) float64 {
	sort.Float64s(v)
	n := len(v)
	if n%2 == 1 {
		return v[n/2]
	}
	return (v[n/2-1] + v[n/2]) / 2
}

func main() {
	if len(os.Args) != 3 && len(os.Args) != 5 {
		die("usage: mq-bench-start RUNS BINARY [CLIENT_CERT_PEM_FILE CLIENT_KEY_PEM_FILE]")
	}
	runs, err := strconv.Atoi(os.Args[1])
	if err != nil || runs < 1 {
		die("RUNS must be a positive number, not %q", os.Args[1])
	}
	binary := os.Args[2]
	var certPem string
	var cert *tls.Certificate
	if len(os.Args) == 5 {
		c, err := os.ReadFile(os.Args[3])
		if err != nil {
			die("%v", err)
		}
		pair, err := tls.LoadX509KeyPair(os.Args[3], os.Args[4])
		if err != nil {
			die("client certificate: %v", err)
		}
		certPem, cert = string(c), &pair
	}
	// One start not counted: it brings the binary into the page cache and
	// this process's own TLS and gRPC code into use.
	s := start(binary, certPem)
	firstCall(s.line, cert)
	s.stop()
	var line, rpc []float64
	for i := 0; i < runs; i++ {
		s := start(binary, certPem)
		firstCall(s.line, cert)
		answered := time.Since(s.t0)
		s.stop()
		line = append(line, float64(s.toLine.Microseconds())/1000)
		rpc = append(rpc, float64(answered.Microseconds())/1000)
	}
	fmt.Printf("%.2f %.2f\n", median(line), median(rpc))
}
