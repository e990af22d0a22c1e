// The Go net/http peer of the benchmark: the server a site like ours would
// otherwise be, sending the bytes ours sends. Rendered pages go out through a
// pooled 4096-byte buffer and a Flush, so they are chunked with a sniffed
// Content-Type and no Content-Length; the assets come from http.FileServer
// over an embedded tree; "/" is redirected to "/de/" by http.Redirect.
//
// With PEER_LOG=1 it also writes what our server writes per request: on
// standard output one "layout:  true" line per page; on standard error a
// debug "HX-Request" line per page, two "path for lang" lines per full page
// and one "request" line per request, each line one write, as Go's log
// package does them.
//
// Environment: PORT (the port on 127.0.0.1), GOMAXPROCS, PEER_LOG.
// build.sh puts the pages and assets next to this file before building.
package main

import (
	"bufio"
	"embed"
	"io/fs"
	"log"
	"net/http"
	"os"
	"strings"
	"sync"
	"time"
)

//go:embed static
var static embed.FS

//go:embed pages
var pages embed.FS

var (
	logging = os.Getenv("PEER_LOG") == "1"
	stderr  = log.New(os.Stderr, "", log.LstdFlags)
	stdout  = log.New(os.Stdout, "", 0)
	buffers = sync.Pool{New: func() any { return bufio.NewWriterSize(nil, 4096) }}
)

func mustRead(name string) []byte {
	b, err := pages.ReadFile("pages/" + name)
	if err != nil {
		log.Fatal(err)
	}
	return b
}

// page answers with the whole document, or with the fragment for htmx.
func page(doc, fragment []byte) http.HandlerFunc {
	return func(w http.ResponseWriter, r *http.Request) {
		hx := r.Header.Get("HX-Request")
		body := doc
		if hx == "true" {
			body = fragment
		}
		if logging {
			stdout.Print("layout:  true")
			stderr.Printf("DEBUG HX-Request value=%s", hx)
			if hx != "true" {
				for range [2]int{} {
					stderr.Printf("INFO path for lang path=%q", "[de "+strings.TrimPrefix(r.URL.Path, "/de/")+"]")
				}
			}
		}
		bw := buffers.Get().(*bufio.Writer)
		bw.Reset(w)
		if _, err := bw.Write(body); err == nil && bw.Flush() == nil {
			w.(http.Flusher).Flush()
		}
		bw.Reset(nil)
		buffers.Put(bw)
	}
}

func logRequests(next http.Handler) http.Handler {
	if !logging {
		return next
	}
	return http.HandlerFunc(func(w http.ResponseWriter, r *http.Request) {
		start := time.Now()
		next.ServeHTTP(w, r)
		stderr.Printf("INFO request method=%s path=%s duration=%s", r.Method, r.URL.Path, time.Since(start))
	})
}

func main() {
	tree, err := fs.Sub(static, "static")
	if err != nil {
		log.Fatal(err)
	}
	files := http.FileServer(http.FS(tree))
	home := page(mustRead("de_home.html"), mustRead("de_home.fragment.html"))
	content := page(mustRead("de_asdf.html"), mustRead("de_asdf.fragment.html"))

	mux := http.NewServeMux()
	fs.WalkDir(tree, ".", func(p string, d fs.DirEntry, err error) error {
		if err == nil && !d.IsDir() {
			mux.Handle("/"+p, files)
		}
		return err
	})
	mux.HandleFunc("/de/", func(w http.ResponseWriter, r *http.Request) {
		switch r.URL.Path {
		case "/de/":
			home(w, r)
		case "/de/asdf":
			content(w, r)
		default:
			http.NotFound(w, r)
		}
	})
	mux.HandleFunc("/", func(w http.ResponseWriter, r *http.Request) {
		http.Redirect(w, r, "/de"+r.URL.Path, http.StatusFound)
	})

	srv := &http.Server{
		Addr:         "127.0.0.1:" + os.Getenv("PORT"),
		Handler:      logRequests(mux),
		ReadTimeout:  10 * time.Second,
		WriteTimeout: 30 * time.Second,
		IdleTimeout:  60 * time.Second,
	}
	stderr.Printf("INFO Server started addr=%s", srv.Addr)
	stderr.Printf("ERROR Server failed to start error=%q", srv.ListenAndServe())
	os.Exit(1)
}
