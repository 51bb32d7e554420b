@echo off
rem Demo payload: stands in for the script that registers the server as a service.
"%~dp0Vexora.exe" -install
