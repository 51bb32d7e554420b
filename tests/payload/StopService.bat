@echo off
rem Demo payload: stands in for the script that stops the server's service.
net stop VexoraSvc
