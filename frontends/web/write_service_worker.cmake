# Writes the service worker with its cache named after the contents of the
# page's files: a new build of any of them is a new cache, which the browser
# picks up because the service worker's own bytes changed.
#   cmake -D TEMPLATE=... -D OUTPUT=... -D FOLDER=... -D FILES="a;b" -P write_service_worker.cmake
set(digests "")
foreach(file ${FILES})
  file(SHA256 ${FOLDER}/${file} digest)
  string(APPEND digests "${digest}")
endforeach()
string(SHA256 combined "${digests}")
string(SUBSTRING ${combined} 0 16 CACHE_VERSION)
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
