# The tool alone: linked statically (-DTOLVIN_STATIC=ON, a static
# position-independent executable) and stripped, in an image with nothing
# else, no shell, no libraries and no cosign (so verify-bundle cannot check
# signatures here). scripts/image.sh builds the binary, this image and its
# OCI archive.
FROM scratch
ARG VERSION
LABEL org.opencontainers.image.title="tolvin-sovereign" \
      org.opencontainers.image.version="${VERSION}" \
      org.opencontainers.image.licenses="Apache-2.0" \
      org.opencontainers.image.source="https://github.com/tolvin/tolvin-sovereign"
COPY tolvin-sovereign /usr/bin/tolvin-sovereign
USER 65532:65532
WORKDIR /work
ENTRYPOINT ["/usr/bin/tolvin-sovereign"]
