# The window shell: filled in with the GTK / WebKitGTK executable and scripts/bridge.
