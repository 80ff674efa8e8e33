-- No Bluetooth in the private server.
bluez_monitor.enabled = false
