# Refresh the generated files under web/static, or check that they are current.
.PHONY: assets check-assets
assets:
	bash scripts/assets.sh
check-assets:
	bash scripts/check_assets.sh
