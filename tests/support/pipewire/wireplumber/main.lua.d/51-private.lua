-- WirePlumber 0.4 (Debian 12) as it comes, less the hardware monitors and the portal, and
-- without putting back a stream's volume from an earlier one.
alsa_monitor.enabled = false
v4l2_monitor.enabled = false
libcamera_monitor.enabled = false
stream_defaults.enabled = false
default_access.properties["enable-flatpak-portal"] = false
