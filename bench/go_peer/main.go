// The Go peer of the benchmark's many-at-once cases: N GETs of one URL at once, a goroutine each,
// through one http.Client with the standard library's defaults. Every body is read into memory,
// kept until all are in, and checked against its Content-Length. Usage: go_peer URL N
package main

import (
	"fmt"
	"io"
	"net/http"
	"os"
	"strconv"
	"sync"
)

func get(client *http.Client, url string) ([]byte, error) {
	response, err := client.Get(url)
	if err != nil {
		return nil, err
	}
	defer response.Body.Close()
	body, err := io.ReadAll(response.Body)
	if err != nil {
		return nil, err
	}
	if response.StatusCode != http.StatusOK || int64(len(body)) != response.ContentLength {
		return nil, fmt.Errorf("status %d, %d of %d bytes", response.StatusCode, len(body), response.ContentLength)
	}
	return body, nil
}

func main() {
	if len(os.Args) < 3 {
		fmt.Fprintln(os.Stderr, "usage: go_peer URL N")
		os.Exit(1)
	}
	url := os.Args[1]
	count, err := strconv.Atoi(os.Args[2])
	if err != nil || count < 1 {
		fmt.Fprintln(os.Stderr, "go_peer: N must be a positive number")
		os.Exit(1)
	}
	client := &http.Client{}
	bodies := make([][]byte, count)
	errs := make([]error, count)
	var wg sync.WaitGroup
	for i := 0; i < count; i++ {
		wg.Add(1)
		go func(i int) {
			defer wg.Done()
			bodies[i], errs[i] = get(client, url)
		}(i)
	}
	wg.Wait()
	for _, err := range errs {
		if err != nil {
			fmt.Fprintln(os.Stderr, "go_peer:", err)
			os.Exit(1)
		}
	}
}
