@echo off
rem Demo payload: stands in for the script that starts the server's service.
net start VexoraSvc
