@echo off
rem Demo payload: stands in for the script that removes the server's service.
"%~dp0Vexora.exe" -uninstall
